#include "mainwindow/MainProgram.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>

#include "QStringPrinter.h"
#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "mainwindow/Form1.h"
#include "transfer/PInetForm.h"

using mainwindow::MainProgram;

TEST(MainProgram, StartUpLeavesTheWindowTheNoticeAndTheSavedSettingsInPlace) {
    TestHttpServer server;
    server.Server().Get("/version", [](const httplib::Request&, httplib::Response& reply) {
        reply.set_content("version #2.0.1#", "text/plain");
    });
    server.Start();
    TempFolder folder;
    folder.Write("domains.txt", "a.example\r\nb.example,c.example\r\n");
    folder.Write("pikomike.ini", "[CONF]\r\nVERSIONURL=" + server.Url("/version").toUtf8() +
                                     "\r\n[NO]\r\nDOMAIN=" + folder.File("domains.txt").toUtf8() +
                                     "\r\n");
    RecordingDialogs dialogs;
    MainProgram program(folder.Path(), "pikomike", dialogs);

    mainwindow::Form1& window = program.Window();
    EXPECT_EQ(window.windowTitle(), "ぴこみけ Version 1.0.0");
    EXPECT_FALSE(window.isVisible()) << "the caller shows it";
    EXPECT_EQ(window.StatusPanel(1)->text(), "現在の最新版:2.0.1");
    EXPECT_FALSE(window.mnuTray()->menuAction()->isVisible());
    EXPECT_FALSE(window.StatusWindow().isVisible());
    EXPECT_EQ(window.StatusWindow().windowTitle(), " しんこうじょうきょう");
    mainwindow::Session& session = program.SessionOf();
    EXPECT_EQ(session.Dispatcher.SavePathTemplate, "%App%\\%Month%_%Day%");
    EXPECT_EQ(session.Scan.ExcludedDomains(),
              (QStringList{"a.example", "b.example", "c.example", ""}));
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST(MainProgram, ExcludedDomainsComeFromTheChosenFileOrTheBuiltInEntry) {
    const struct {
        const char* why;
        const char* domainSetting;  // a file name in the program folder, or empty
        QStringList expected;
    } cases[] = {
        {"no file chosen", "", {"a8.net"}},
        {"chosen file missing", "missing.txt", {"a8.net"}},
        {"chosen file empty", "empty.txt", {}},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        folder.Write("empty.txt", "");
        if (*c.domainSetting) {
            folder.Write("pikomike.ini",
                         "[NO]\r\nDOMAIN=" + folder.File(c.domainSetting).toUtf8() + "\r\n");
        }
        RecordingDialogs dialogs;
        MainProgram program(folder.Path(), "pikomike", dialogs);
        EXPECT_EQ(program.SessionOf().Scan.ExcludedDomains(), c.expected) << c.why;
        EXPECT_EQ(program.Window().StatusPanel(1)->text(), "") << "no version address, no notice";
    }
}
