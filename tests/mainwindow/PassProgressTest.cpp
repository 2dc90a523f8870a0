#include "mainwindow/PassProgress.h"

#include <gtest/gtest.h>

#include <vector>

#include "GalleryFolder.h"
#include "QStringPrinter.h"
#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "mainwindow/Session.h"

using mainwindow::PassCounts;

namespace {

// A session on a fresh folder with one page on a local server that links
// three files, one missing file, one on a port that refuses (retried, and
// so queued again), one under an excluded path and one page.
class PassProgressTest : public testing::Test {
  protected:
    PassProgressTest() {
        server.Server().Get("/page.html", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"(<a href="files/a.jpg">a</a><a href="files/b.jpg">b</a>
                             <a href="files/c.jpg">c</a><a href="missing/d.jpg">d</a>
                             <a href="http://127.0.0.1:1/gone.jpg">e</a>
                             <a href="ads/f.jpg">f</a><a href="more.html">g</a>)",
                          "text/html");
        });
        server.Server().Get(R"(/files/(.+))", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("body", "image/jpeg");
        });
        server.Start();
        WriteGalleryFolder(folder, server.Url("/page.html"));
        session.LoadStartupSettings();
        session.Scan.ExcludedDomains() = {"/ads/"};
        QObject::connect(&session.Progress, &mainwindow::PassProgress::Started,
                         [this] { ++started; });
        QObject::connect(&session.Progress, &mainwindow::PassProgress::Ended,
                         [this] { ended.push_back(session.Progress.Counts()); });
    }

    TestHttpServer server;
    TempFolder folder;
    RecordingDialogs dialogs;
    mainwindow::Session session{folder.Path(), "pikomike", dialogs};
    int started = 0;
    std::vector<PassCounts> ended;
};

}  // namespace

TEST(PassProgress, TheTextCountsPagesAndFilesOfThePass) {
    EXPECT_EQ(mainwindow::ProgressText({}), "ページ 0/0　保存 0/0");
    EXPECT_EQ(mainwindow::ProgressText({10, 3, 480, 120}), "ページ 3/10　保存 120/480");
}

// The files a pass queued are the rows its scans put in the queue past the
// filters; a failed address queued again is the same file, not one more.
// Each pass counts from nothing, and its counts stay once it has ended.
TEST_F(PassProgressTest, APassCountsItsDuePagesAndTheFilesItsScansQueued) {
    session.RunControl.Command2_Click();
    ASSERT_EQ(started, 1);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0], (PassCounts{1, 1, 5, 3}));
    EXPECT_FALSE(session.Progress.Running());
    EXPECT_EQ(session.Progress.Counts(), ended[0]);

    session.Settings.WriteIni("Gallery", "URL", "http://127.0.0.1:1/unreachable.html");
    session.RunControl.Timer1_Timer();
    ASSERT_EQ(started, 2);
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(ended[1], (PassCounts{1, 1, 0, 0}));
}

// A tick that comes while a dispatch run goes on belongs to that run's pass:
// its page is added to it. The files it finds are all still waiting or on
// their way, so they are neither queued nor counted again.
TEST_F(PassProgressTest, ATickInsideARunningDispatchAddsToItsPass) {
    bool ticked = false;
    QObject::connect(&session.Log, &dispatch::ActivityLog::Appended, [&] {
        if (!ticked) {
            ticked = true;
            session.RunControl.Timer1_Timer();
            EXPECT_TRUE(session.Progress.Running());
        }
    });
    session.RunControl.Command2_Click();
    ASSERT_TRUE(ticked);
    EXPECT_EQ(started, 1);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].pagesDue, 2);
    EXPECT_EQ(ended[0].pagesScanned, 2);
    EXPECT_EQ(ended[0].filesQueued, 5);
    EXPECT_EQ(ended[0].filesSaved, 3);
}
