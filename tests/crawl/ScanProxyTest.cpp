#include "RecordingProxy.h"
#include "ScanFixture.h"
#include "ScopedEnvironment.h"

#include <algorithm>

namespace {

// The gallery's page and sub-pages at a host that does not resolve, so that
// only a proxy reaches them.
constexpr char kGallery[] = "http://site.test/site/gallery.html";

// The sub-pages are fetched side by side: in sorted order, as the lines of
// GalleryRequestLines are.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> GalleryRequestLines() {
    std::vector<std::string> lines{"GET http://site.test/site/gallery.html HTTP/1.1"};
    for (const char* sub : {"p1", "p3", "p4"}) {
        lines.push_back("GET http://site.test/site/sub/" + std::string(sub) + ".jpg.htm HTTP/1.1");
    }
    return lines;
}

TEST_F(ScanTest, PagesAndSubPagesGoThroughTheProxyOfTheSettingsElseTheEnvironments) {
    RecordingProxy named(server.Port());
    RecordingProxy environment(server.Port());
    const ScopedEnvironment httpProxy("http_proxy", environment.Address().toStdString());
    Set("CONF", "PROXY", "user:secret@127.0.0.1");
    Set("CONF", "PROXYPORT", QString::number(named.Port()));

    scan.ScanPage("gallery", kGallery);
    EXPECT_EQ(Sorted(named.RequestLines()), GalleryRequestLines());
    EXPECT_EQ(named.Authorizations(), std::vector<std::string>(4, "Basic dXNlcjpzZWNyZXQ="));
    EXPECT_TRUE(environment.RequestLines().empty());
    EXPECT_EQ(scan.EntryList().Text(1), "http://site.test/site/files/p1.jpg");
    const int queued = scan.EntryList().Count();

    Set("CONF", "PROXY", "");
    scan.ScanPage("gallery", kGallery);
    EXPECT_EQ(Sorted(environment.RequestLines()), GalleryRequestLines());
    EXPECT_TRUE(environment.Authorizations().empty());
    EXPECT_EQ(named.RequestLines().size(), 4u);
    EXPECT_EQ(scan.EntryList().Count(), queued);  // still queued: not again
}

}  // namespace
