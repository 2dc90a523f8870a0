#include "ScanFixture.h"
#include "platform/browser/ScriptPages.h"

namespace {

// The scan with the script page program; a page with SCRIPT=1 and its
// sub-pages are loaded with their scripts run, with the same header text as
// any page.
class ScriptScanTest : public ScanTest {
  protected:
    ScriptScanTest() { scan.SetScriptPages(&scripts); }
    // The program goes before the scan: nothing of it may be left awaited.
    ~ScriptScanTest() override {
        scan.WebBrowser1().Stop();
        scan.WebBrowser2().Stop();
    }

    platform::ScriptPages scripts{PIKOMIKE_SCRIPTPAGE};
};

TEST_F(ScriptScanTest, AGalleryMadeByScriptsIsFollowedOnlyWhenItsScriptsAreRun) {
    const QString page = Site("script-gallery.html");

    scan.ScanPage("gallery", page);
    EXPECT_EQ(RowsOf(scan.ListView1()),
              (std::vector<QStringList>{{Site("files/static.zip"), "gallery"}}));

    Set("gallery", "SCRIPT", "1");
    scan.ScanPage("gallery", page);
    EXPECT_EQ(RowsOf(scan.ListView1()),
              (std::vector<QStringList>{{Site("files/static.zip"), "gallery"},
                                        {Site("files/s1.jpg"), "gallery"},
                                        {Site("files/s2.jpg"), "gallery"}}));
    EXPECT_EQ(scan.ListView2().Row(scan.ListView2().Count()),
              (QStringList{Site("files/s2.jpg"), Site("sub/s2.jpg.htm"), page}));
    for (const Request& request : Requests()) {
        if (request.path == "/site/s2.txt") {
            continue;  // the sub-page's own fetch
        }
        SCOPED_TRACE(request.path);
        EXPECT_EQ(request.referer, page.toStdString());
        EXPECT_EQ(request.agentLine, "ie");
        EXPECT_EQ(request.userAgent, "ie");
    }
    EXPECT_EQ(Count("/site/sub/s1.jpg.htm"), 1);
    EXPECT_EQ(Count("/site/sub/s2.jpg.htm"), 1);
    EXPECT_EQ(Count("/site/script-gallery.html"), 2);
}

// Such a page is read as it stands just before the time-out, rather than
// given up with it.
TEST_F(ScriptScanTest, APageThatNeverStopsChangingIsReadAsItStandsAtTheTimeOut) {
    Set("ticker", "SCRIPT", "1");
    Set("CONF", "TIMEOUT", "3");
    bool loaded = false;
    QObject::connect(&scan, &crawl::PageScan::Scanned,
                     [&](const QString&, bool pageLoaded) { loaded = pageLoaded; });
    // Once to have the program started; the second load is the one measured
    // against the time-out.
    for (int scanCount = 0; scanCount < 2; ++scanCount) {
        scan.ScanPage("ticker", Site("script-ticker.html"));
    }
    EXPECT_TRUE(loaded);
    ASSERT_GE(scan.ListView1().Count(), 3);
    EXPECT_EQ(scan.ListView1().Text(1), Site("files/t0.jpg"));
    EXPECT_EQ(scan.ListView1().Text(2), Site("files/t1.jpg"));
}

}  // namespace
