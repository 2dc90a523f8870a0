#include "ScanFixture.h"
#include "platform/browser/ScriptPages.h"

namespace {

// A page with SCRIPT=1 and its sub-pages are loaded with their scripts run,
// by the script page program, with the same header text as any page.
TEST_F(ScanTest, AGalleryMadeByScriptsIsFollowedOnlyWhenItsScriptsAreRun) {
    platform::ScriptPages scripts(PIKOMIKE_SCRIPTPAGE);
    scan.SetScriptPages(&scripts);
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

}  // namespace
