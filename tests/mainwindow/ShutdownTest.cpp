// Ending the program from its window while a run downloads. Each test runs in
// a process of its own, so the shutdown begun here ends nothing but this test.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>

#include "QStringPrinter.h"
#include "RecordingDialogs.h"
#include "SlowFilesServer.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "crawl/PageLoader.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Session.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Tick.h"
#include "storage/PageList.h"
#include "storage/SettingsFile.h"

using mainwindow::Form1;
using platform::GetTickCount;
using platform::TickDiff;

namespace {

// Ten files on two slots: the first two come at once and are saved, the next
// two are still on their way when `end` ends the program from inside the run.
// The application's loop returns within a second, no further file is asked
// for, and the save folder holds the two whole files and nothing else.
void EndDuringARun(const std::function<void(Form1&)>& end) {
    SlowFilesServer server(10, 2);
    TempFolder folder;
    {
        const storage::SettingsFile settings(folder.Path(), "pikomike");
        storage::PageList(folder.Path()).AccessPageList({}, {}, "NEW", "Gallery");
        settings.WriteIni("Gallery", "URL", server.PageUrl());
        settings.WriteIni("Gallery", "INTERVAL", "1");
        settings.WriteIni("CONF", "TIMEOUT", "10");
        // A run that went on would give each held file up after a second and
        // a half, twice, and so still end.
        settings.WriteIni("Gallery", "TIMEOUT", "1");
        settings.WriteIni("CONF", "RETRY", "0");
        settings.WriteIni("CONNECTION", "NUM", "2");
        settings.WriteIni("Default", "SavePath", "%App%\\saved\\");
    }
    RecordingDialogs dialogs;
    auto session = std::make_unique<mainwindow::Session>(folder.Path(), "pikomike", dialogs);
    session->LoadStartupSettings();
    auto form = std::make_unique<Form1>(*session, dialogs);
    form->show();

    std::uint32_t endedAt = 0;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (server.Requests() == 4) {
            watch.stop();
            endedAt = GetTickCount();
            end(*form);
        }
    });
    watch.start();
    QTimer::singleShot(0, [&] { form->Command2()->click(); });
    QCoreApplication::exec();
    form.reset();
    session.reset();
    const std::uint32_t tookMs = TickDiff(GetTickCount(), endedAt);

    ASSERT_NE(endedAt, 0u) << "the run never had four files on their way";
    EXPECT_LT(tookMs, 1000u);
    EXPECT_EQ(server.Requests(), 4);
    EXPECT_EQ(SlowFilesServer::Entries(folder.File("saved")),
              (QStringList{SlowFilesServer::FileName(1), SlowFilesServer::FileName(2)}));
    for (const int index : {1, 2}) {
        EXPECT_EQ(folder.Read("saved/" + SlowFilesServer::FileName(index)),
                  SlowFilesServer::Body(index));
    }
}

}  // namespace

TEST(Shutdown, ClosingTheWindowDuringARunEndsItAtOnce) {
    EndDuringARun([](Form1& form) { form.close(); });
}

TEST(Shutdown, EndingFromTheTrayMenuDuringARunEndsItAtOnce) {
    EndDuringARun([](Form1& form) { form.MenuItem("mnuEnd")->trigger(); });
}

// A scan asked for once the program is ending (by a handler that the
// application's last turn of its loop still ran) loads nothing, however long
// that loop goes on; nor does a load that a scan step already under way asks
// for, such as a gallery's sub-page.
TEST(Shutdown, NoPageIsLoadedOnceTheProgramIsEnding) {
    std::atomic<int> pageLoads{0};
    TestHttpServer server;
    server.Server().Get("/page.html", [&](const httplib::Request&, httplib::Response& response) {
        ++pageLoads;
        response.set_content(R"(<a href="a.jpg">a</a>)", "text/html");
    });
    server.Start();
    TempFolder folder;
    RecordingDialogs dialogs;
    mainwindow::Session session(folder.Path(), "pikomike", dialogs);
    platform::BeginShutdown();
    session.Scan.ScanPage("Gallery", server.Url("/page.html"));
    crawl::PageLoader subPage(session.Multi);
    bool subPageEnded = false;
    subPage.Load(server.Url("/page.html"), "", 5000, [&](bool) { subPageEnded = true; });
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(session.Scan.ScanBusy());
    EXPECT_FALSE(subPageEnded);
    EXPECT_EQ(pageLoads.load(), 0);
    EXPECT_EQ(session.Scan.EntryList().Count(), 0);
}
