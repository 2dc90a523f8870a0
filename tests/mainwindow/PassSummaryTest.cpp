#include "mainwindow/PassSummary.h"

#include <gtest/gtest.h>

#include <vector>

#include "GalleryFolder.h"
#include "QStringPrinter.h"
#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "mainwindow/Session.h"

using mainwindow::PassTally;

namespace {

PassTally Tally(int scanned, QStringList notLoaded, int saved, QStringList from, int failed,
                int givenUp, QStringList reasons = {}, QStringList nothing = {}) {
    return {scanned,
            std::move(notLoaded),
            saved,
            std::move(from),
            failed,
            givenUp,
            std::move(reasons),
            std::move(nothing)};
}

// A session on a fresh folder with one page of two files on a local server,
// every tally it tells kept.
class PassSummaryTest : public testing::Test {
  protected:
    PassSummaryTest() {
        server.Server().Get("/page.html", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"(<a href="files/a.jpg">a</a><a href="files/b.jpg">b</a>)", "text/html");
        });
        server.Server().Get("/empty.html", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"(<p>No files today. <a href="page.html">Back</a></p>)", "text/html");
        });
        server.Server().Get(R"(/files/(.+))", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("body", "image/jpeg");
        });
        server.Start();
        WriteGalleryFolder(folder, server.Url("/page.html"));
        session.LoadStartupSettings();
        QObject::connect(&session.Summary, &mainwindow::PassSummary::Ended,
                         [this](const PassTally& tally) { told.push_back(tally); });
    }

    TestHttpServer server;
    TempFolder folder;
    RecordingDialogs dialogs;
    mainwindow::Session session{folder.Path(), "pikomike", dialogs};
    std::vector<PassTally> told;
};

}  // namespace

TEST(PassSummary, TheLineAndTheNoticeNameEveryPageInItsOwnBrackets) {
    const QDateTime at(QDate(2026, 12, 25), QTime(9, 5, 7));
    const struct {
        PassTally tally;
        const char* line;
        const char* notice;
    } cases[] = {
        {Tally(0, {}, 0, {}, 0, 0),
         "2026/12/25 09:05:07 ページ:0 読み込めず:0 見つからず:0 保存:0 失敗:0 断念:0",
         "新しいファイルを0個保存しました"},
        {Tally(3, {"News, daily", "50%2 off"}, 12, {"Pics", "50%2 off"}, 4, 1),
         "2026/12/25 09:05:07 ページ:3 読み込めず:2「News, daily」「50%2 off」 見つからず:0 "
         "保存:12 失敗:4 断念:1",
         "新しいファイルを12個保存しました\n「Pics」「50%2 off」"},
        {Tally(2, {"News", "Pics"}, 0, {}, 0, 0, {"404 Not Found", "接続できませんでした"}),
         "2026/12/25 09:05:07 ページ:2 読み込めず:2「News」（404 Not "
         "Found）「Pics」（接続できませんでした） 見つからず:0 "
         "保存:0 失敗:0 断念:0",
         "新しいファイルを0個保存しました"},
        {Tally(4, {"News"}, 1, {"Pics"}, 0, 0, {"404 Not Found"}, {"Slides", "Lazy, new"}),
         "2026/12/25 09:05:07 ページ:4 読み込めず:1「News」（404 Not Found） "
         "見つからず:2「Slides」「Lazy, new」 保存:1 失敗:0 断念:0",
         "新しいファイルを1個保存しました\n「Pics」"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mainwindow::SummaryLine(c.tally, at), QString::fromUtf8(c.line));
        EXPECT_EQ(mainwindow::SavedNotice(c.tally), QString::fromUtf8(c.notice));
    }
}

// Each pass is told once, after its dispatch run, with what it scanned and
// saved; the next pass starts from nothing.
TEST_F(PassSummaryTest, EveryPassIsToldOnceAfterItsDispatch) {
    session.RunControl.Command2_Click();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].pagesScanned, 1);
    EXPECT_EQ(told[0].pagesNotLoaded, QStringList());
    EXPECT_EQ(told[0].saved, 2);
    EXPECT_EQ(told[0].savedFrom, QStringList{"Gallery"});
    EXPECT_EQ(told[0].failed, 0);
    EXPECT_EQ(told[0].pagesWithNothing, QStringList());

    session.Settings.WriteIni("Gallery", "URL", "http://127.0.0.1:1/unreachable.html");
    session.RunControl.Timer1_Timer();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].pagesScanned, 1);
    EXPECT_EQ(told[1].pagesNotLoaded, QStringList{"Gallery"});
    EXPECT_EQ(told[1].pagesWithNothing, QStringList());
    EXPECT_EQ(told[1].saved, 0);

    session.Settings.WriteIni("Gallery", "URL", server.Url("/empty.html"));
    session.RunControl.Timer1_Timer();
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[2].pagesNotLoaded, QStringList());
    EXPECT_EQ(told[2].pagesWithNothing, QStringList{"Gallery"});
}

// A tick that comes while a dispatch run goes on scans its page and ends at
// once; what it scanned is told with that run's own pass, when the run ends.
TEST_F(PassSummaryTest, APassInsideARunningDispatchIsToldWithThatRunsPass) {
    bool ticked = false;
    QObject::connect(&session.Log, &dispatch::ActivityLog::Appended, [&] {
        if (!ticked) {
            ticked = true;
            session.RunControl.Timer1_Timer();
            EXPECT_TRUE(told.empty()) << "told while the run still went on";
        }
    });
    session.RunControl.Command2_Click();
    ASSERT_TRUE(ticked);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].pagesScanned, 2);
    // The tick came with the first file's record: that file was still being
    // handled and the other one on its way, so it queued neither again.
    EXPECT_EQ(told[0].saved, 2);
    EXPECT_EQ(told[0].savedFrom, QStringList{"Gallery"});
}
