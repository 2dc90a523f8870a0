/*
 * Builds the whole main program inside the test process, with recorded dialogs in place of real
 * ones, and looks at the window, session and tray icon it sets up. The start-up tests prepare a
 * folder with settings first, since the constructor reads them. The tray tests share a fixture
 * with a local gallery server, and drive the run by calling the button and timer handlers
 * directly, so no real interval has to pass. After a pass, the saved files and the last tray
 * message show what happened.
 */
#include "mainwindow/MainProgram.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <mutex>
#include <string>
#include <vector>

#include "GalleryFolder.h"
#include "QStringPrinter.h"
#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "mainwindow/Form1.h"
#include "mainwindow/TrayIcon.h"
#include "transfer/PInetForm.h"

using mainwindow::MainProgram;

TEST(MainProgram, StartUpLeavesTheWindowTheNoticeAndTheSavedSettingsInPlace) {
    TestHttpServer server;
    server.Server().Get("/version", [](const httplib::Request&, httplib::Response& reply) {
        // The version is taken from between the # signs, so this answer leads to the notice
        // "現在の最新版:2.0.1" in the status panel.
        reply.set_content("version #2.0.1#", "text/plain");
    });
    server.Start();
    TempFolder folder;
    // Names may be parted by line ends or by commas. The line end after c.example opens one more,
    // empty entry, which is why four entries are expected below and not three.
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
    EXPECT_EQ(window.StatusWindow().windowTitle(), "しんこうじょうきょう");
    mainwindow::Session& session = program.SessionOf();
    EXPECT_EQ(session.Dispatcher.SavePathTemplate, "%App%\\%Month%_%Day%");
    EXPECT_EQ(session.Scan.ExcludedDomains(),
              (QStringList{"a.example", "b.example", "c.example", ""}));
    // Start-up must not stop at a message box when the settings and the version address work.
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST(MainProgram, ExcludedDomainsComeFromTheChosenFileOrTheBuiltInEntry) {
    // The built-in entry stands in when no file is chosen or the chosen one is missing. A file
    // that exists but is empty is respected and gives an empty list, so a user can switch the
    // exclusion off that way.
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
        // Tests the first character: for an empty setting no settings file is written at all, so
        // the program starts on a folder without one.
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

namespace {

// A page on a local server whose file links the test sets, and a program on
// a fresh folder with that page registered.
class TrayNoticeTest : public testing::Test {
  protected:
    TrayNoticeTest() {
        server.Server().Get("/page.html", [this](const httplib::Request&, httplib::Response& r) {
            // The page is built on a server thread while List() may change the names from the
            // test, so both take the same mutex.
            const std::lock_guard lock(mutex);
            std::string page;
            for (const std::string& name : files) {
                page += "<a href=\"files/" + name + "\">" + name + "</a>\n";
            }
            r.set_content(page, "text/html");
        });
        server.Server().Get(
            R"(/files/(.+))", [](const httplib::Request& request, httplib::Response& response) {
                response.set_content("body of " + std::string(request.matches[1]), "image/jpeg");
            });
        server.Start();
        WriteGalleryFolder(folder, server.Url("/page.html"));
    }

    // Replaces the whole list; the next load of the page shows the new names. Earlier files must
    // be named again to stay listed.
    void List(const std::vector<std::string>& names) {
        const std::lock_guard lock(mutex);
        files = names;
    }

    TestHttpServer server;
    std::mutex mutex;
    std::vector<std::string> files;
    TempFolder folder;
    RecordingDialogs dialogs;
};

}  // namespace

// A pass that saved files is told by the tray icon: how many, from which
// page. A pass that saved none is not, nor is any with NOTIFY off.
TEST_F(TrayNoticeTest, APassThatSavedFilesIsToldByTheTrayIcon) {
    List({"a.jpg", "b.jpg"});
    // The entry is the common start of the file addresses, not a full address, and covers both
    // files. The first pass therefore saves nothing.
    folder.Write("down.txt", server.Url("/files/").toUtf8() + "\r\n");  // every file is old
    MainProgram program(folder.Path(), "pikomike", dialogs);
    mainwindow::Session& session = program.SessionOf();
    mainwindow::TrayIcon& tray = program.Window().Tray();
    tray.SetAvailable(true);  // the offscreen desktop has no notification area
    ASSERT_TRUE(tray.Visible());
    session.Settings.WriteIni("CONF", "REMEMBER", "1");  // NOTIFY follows it

    // Pressing the button starts the run and carries out its first pass before returning, so the
    // message can be checked straight away.
    session.RunControl.Command2_Click();
    ASSERT_TRUE(session.RunControl.Running());
    EXPECT_EQ(tray.LastMessage(), "");

    // With the list of old files emptied, a.jpg and b.jpg count as new. The timer handler is
    // called by hand and makes the next pass at once.
    folder.Write("down.txt", "");
    session.RunControl.Timer1_Timer();
    EXPECT_EQ(folder.Read("saved/b.jpg"), "body of b.jpg");
    EXPECT_EQ(tray.LastMessage(), "ぴこみけ\n新しいファイルを2個保存しました\n「Gallery」");

    List({"a.jpg", "b.jpg", "c.jpg"});
    // An explicit 0 wins over REMEMBER, which is still 1. Only c.jpg is new in this pass; it is
    // saved, yet the last message remains the one about two files.
    session.Settings.WriteIni("CONF", "NOTIFY", "0");
    session.RunControl.Timer1_Timer();
    EXPECT_EQ(folder.Read("saved/c.jpg"), "body of c.jpg");
    EXPECT_EQ(tray.LastMessage(), "ぴこみけ\n新しいファイルを2個保存しました\n「Gallery」");

    List({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    session.Settings.WriteIni("CONF", "NOTIFY", "1");
    session.RunControl.Timer1_Timer();
    // One file, not two: d.jpg is counted, while c.jpg, saved when the notice was off, is not made
    // up for later.
    EXPECT_EQ(tray.LastMessage(), "ぴこみけ\n新しいファイルを1個保存しました\n「Gallery」");
}

// Without REMEMBER and NOTIFY nothing is told; nor while the icon is not
// shown, or the desktop has no notification area to show it in.
TEST_F(TrayNoticeTest, NothingIsToldWithoutNotifyOrWithoutTheIcon) {
    List({"a.jpg"});
    const struct {
        const char* notify;  // empty: missing
        bool area;
        // The case without NOTIFY has to come first, because the value written by the later cases
        // stays in the shared folder's settings. Each of the other two has NOTIFY on and takes
        // away one condition: the shown icon or the notification area.
        bool iconShown;
    } cases[] = {{"", true, true}, {"1", true, false}, {"1", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.notify << c.area << c.iconShown);
        MainProgram program(folder.Path(), "pikomike", dialogs);
        mainwindow::Session& session = program.SessionOf();
        mainwindow::TrayIcon& tray = program.Window().Tray();
        if (*c.notify) {
            session.Settings.WriteIni("CONF", "NOTIFY", c.notify);
        }
        tray.SetAvailable(c.area);
        if (!c.iconShown) {
            tray.Remove();
        }
        session.RunControl.Command2_Click();
        // The file must have been saved, otherwise the missing message would only mean that there
        // was nothing to tell.
        EXPECT_EQ(folder.Read("saved/a.jpg"), "body of a.jpg");
        EXPECT_EQ(tray.LastMessage(), "");
        session.RunControl.Command2_Click();
        // Removed so that the next case has to save the file itself to pass its check.
        QFile::remove(folder.File("saved/a.jpg"));
    }
}
