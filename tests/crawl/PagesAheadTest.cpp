/*
 * Runs whole passes over a list of pages against local servers and checks that fetching pages
 * ahead changes how many requests overlap, but not what is scanned or in which order. The servers
 * answer late and record each page request with its referer under one mutex, while the scan's
 * signal and the queue show the order on the client's side. Tests set the connection settings,
 * start a pass through the run control, and then compare both records. Changes made from inside
 * the signal, such as a new referer or a stop, fall between one page's scan and the next.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "TestAuthority.h"
#include "TestHttpServer.h"
#include "crawl/DownloadHistory.h"
#include "crawl/PageScan.h"
#include "crawl/RunControl.h"
#include "platform/net/CurlMulti.h"
#include "storage/PageList.h"
#include "storage/SettingsFile.h"

namespace {

// More pages than the explicit limits tested below, which are 4, 3 and 1, so that a limit shows as
// a smaller peak rather than being hidden by a short list.
constexpr int kPages = 8;
constexpr int kSubPages = 6;
// Serves both as a setting and as the server's cue to answer with other files, so the queue itself
// tells which of two loads a page was read from.
constexpr char kChangedReferer[] = "http://changed.example/";

// Pages /p1.html … answered 100 ms after they came, each linking two files
// of its own (two others when asked with kChangedReferer), and a gallery
// /gallery.html of kSubPages thumbnails whose sub-pages /s1.jpg.htm … are
// answered as late; both servers (one plain, one over TLS without HTTP/2)
// record every request of those in arrival order and how many were under way
// at once.
class PagesAheadTest : public testing::Test {
  protected:
    struct Request {
        std::string path;
        std::string referer;
    };

    // Routes are in place before the servers start, and the list and settings before any pass. The
    // pages are added as p1 to p8, the order in which a pass is expected to scan them.
    PagesAheadTest() {
        Serve(server.Server());
        Serve(tlsServer.Server());
        server.Start();
        tlsServer.Start();
        settings.WriteIni("CONF", "TIMEOUT", "10");
        settings.WriteIni("CONF", "EXT", "jpg");
        for (int page = 1; page <= kPages; ++page) {
            const QString name = QStringLiteral("p%1").arg(page);
            pageList.AccessPageList({}, {}, "NEW", name);
            settings.WriteIni(name, "URL", Address(page));
        }
        control.SetScheduled(false);
        // Records the names as the scans end, which can differ from the order in which the
        // requests reached the server.
        QObject::connect(&scan, &crawl::PageScan::Scanned,
                         [this](const QString& name) { scanned.append(name); });
    }
    // Routes of the pages, the gallery and its sub-pages on `web`.
    void Serve(httplib::Server& web) {
        // The captured name goes into the links, so p3.html leads to files/p3-a1.jpg and
        // files/p3-a2.jpg and a queued file can be traced to its page.
        web.Get(R"(/(p\d+)\.html)",
                [this](const httplib::Request& request, httplib::Response& reply) {
                    const std::string page = request.matches[1];
                    {
                        // The lock ends before the sleep. Held through it, the lock would make the
                        // handlers wait for one another, and the peak would stay at 1 however many
                        // requests came together.
                        const std::lock_guard lock(mutex);
                        requests.push_back({request.path, request.get_header_value("REFERER")});
                        mostAtOnce = std::max(mostAtOnce, ++underWay);
                    }
                    // Long enough for requests sent together to overlap here. Without the wait,
                    // one could be answered before the next arrived and the peak would be too low.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    const std::string files =
                        request.get_header_value("REFERER") == kChangedReferer ? "changed" : "a";
                    reply.set_content("<a href=\"files/" + page + "-" + files +
                                          "1.jpg\">1</a><a href=\"files/" + page + "-" + files +
                                          "2.jpg\">2</a>",
                                      "text/html");
                    // The count drops before the handler returns and the reply goes out. A client
                    // that waits for the reply before its next request is therefore never counted
                    // twice, which the expected peak of 1 depends on.
                    const std::lock_guard lock(mutex);
                    --underWay;
                });
        // The sub-page s1.jpg.htm shows s1.jpg, the same address as the gallery's thumbnail,
        // inside a link to files/s1.jpg. Requests are recorded as for the pages, so the same
        // counters serve both.
        web.Get(R"(/(s\d+)\.jpg\.htm)", [this](const httplib::Request& request,
                                               httplib::Response& reply) {
            const std::string sub = request.matches[1];
            {
                const std::lock_guard lock(mutex);
                requests.push_back({request.path, request.get_header_value("REFERER")});
                mostAtOnce = std::max(mostAtOnce, ++underWay);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            reply.set_content("<a href=\"files/" + sub + ".jpg\"><img src=\"" + sub + ".jpg\"></a>",
                              "text/html");
            const std::lock_guard lock(mutex);
            --underWay;
        });
        // The gallery's own request is not recorded. Requests and the peak in the gallery test
        // thus concern the sub-pages alone.
        web.Get("/gallery.html", [](const httplib::Request&, httplib::Response& reply) {
            std::string gallery;
            for (int sub = 1; sub <= kSubPages; ++sub) {
                const std::string name = "s" + std::to_string(sub);
                gallery += "<a href=\"" + name + ".jpg.htm\"><img src=\"" + name + ".jpg\"></a>";
            }
            reply.set_content(gallery, "text/html");
        });
    }
    QString Address(int page) const { return server.Url("/p" + std::to_string(page) + ".html"); }
    // Returns a copy taken under the lock, so a test can walk through it while server threads are
    // still adding requests.
    std::vector<Request> Requests() {
        const std::lock_guard lock(mutex);
        return requests;
    }
    int Count(int page) { return Count("/p" + std::to_string(page) + ".html"); }
    int Count(const std::string& path) {
        const auto all = Requests();
        return int(std::count_if(all.begin(), all.end(),
                                 [&](const Request& request) { return request.path == path; }));
    }
    int MostAtOnce() {
        const std::lock_guard lock(mutex);
        return mostAtOnce;
    }
    QStringList PageNames() const {
        QStringList names;
        for (int page = 1; page <= kPages; ++page) {
            names.append(QStringLiteral("p%1").arg(page));
        }
        return names;
    }
    // The queue's addresses, as the files they name: "p1-a1.jpg" ….
    QStringList QueuedFiles() const {
        // Keeps what follows the last slash, so the same expectation fits both servers. Both "a1"
        // files of different pages stay distinct through the page name in front.
        QStringList files;
        const platform::RowList& queue = scan.EntryList();
        for (int row = 1; row <= queue.Count(); ++row) {
            files.append(queue.Text(row).section('/', -1));
        }
        return files;
    }
    // Builds the expected queue, two files a page in the order given: p3 with the kind "changed"
    // gives p3-changed1.jpg and p3-changed2.jpg.
    static QStringList FilesOf(const QStringList& pages, const QString& kind = "a") {
        QStringList files;
        for (const QString& page : pages) {
            files << page + "-" + kind + "1.jpg" << page + "-" + kind + "2.jpg";
        }
        return files;
    }

    // Guards the request list and both counters, which handler threads write and the test reads.
    // These four members come before the servers so that they are destroyed after them and outlive
    // the handlers that use them.
    std::mutex mutex;
    std::vector<Request> requests;
    int underWay = 0;
    int mostAtOnce = 0;
    // Before the multi handle: its connections close first, and the server
    // stops at once.
    TestHttpServer server;
    // Must come before the TLS server, which is constructed from it.
    TestAuthority authority;
    TestHttpsServer tlsServer{authority};
    TempFolder folder;
    storage::SettingsFile settings{folder.Path(), "pikomike"};
    storage::PageList pageList{folder.Path()};
    RecordingDialogs dialogs;
    platform::CurlMulti multi;
    crawl::DownloadHistory history{folder.Path()};
    // Works on the settings, history, multi handle and dialogs above, so it is declared after them
    // and destroyed before them. The run control below depends on the scan in the same way.
    crawl::PageScan scan{settings, history, multi, dialogs};
    int dispatches = 0;
    // None of these actions takes a row from the queue, so after a pass it still holds what the
    // scans put there.
    crawl::RunControl control{
        settings, pageList, scan, dialogs,
        crawl::RunControl::Actions{[] { return true; }, [this] { ++dispatches; }, [] {}}};
    QStringList scanned;
};

}  // namespace

// The peak is the page being scanned plus those ahead, held down by the limit for one host: 3
// ahead gives 1 + 3 = 4, while a limit of 3 or 1 caps the default at that number. An empty setting
// stands for the default, and the first expectation is cut to the length of the list in case the
// default exceeds it.
TEST_F(PagesAheadTest, APassFetchesPagesAheadButScansAndQueuesThemOneAtATimeInListOrder) {
    const struct {
        const char* pagesAhead;
        const char* perHost;
        int mostAtOnce;  // page requests under way together at the server
    } cases[] = {
        {"", "", 1 + crawl::kDefaultPagesAhead < kPages ? 1 + crawl::kDefaultPagesAhead : kPages},
        {"0", "", 1},
        {"3", "", 4},
        {"", "3", 3},
        {"", "1", 1},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string("PAGESAHEAD=") + each.pagesAhead + " PERHOST=" + each.perHost);
        settings.WriteIni("CONNECTION", "PAGESAHEAD", each.pagesAhead);
        settings.WriteIni("CONNECTION", "PERHOST", each.perHost);
        {
            // All the cases share one fixture, so the server's record starts afresh for each.
            // Otherwise the counts would add up and an earlier, higher peak would remain.
            const std::lock_guard lock(mutex);
            requests.clear();
            mostAtOnce = 0;
        }
        scanned.clear();
        scan.EntryList().Clear();

        // Returns after the whole pass, so the checks below need no waiting.
        control.Command2_Click();
        control.Command2_Click();  // stops the schedule; the pass has ended

        EXPECT_EQ(scanned, PageNames());
        EXPECT_EQ(QueuedFiles(), FilesOf(PageNames()));
        for (int page = 1; page <= kPages; ++page) {
            // One request a page shows that the scan used the fetch made ahead instead of loading
            // the page again.
            EXPECT_EQ(Count(page), 1) << page;
        }
        EXPECT_EQ(MostAtOnce(), each.mostAtOnce);
        // Nothing may be left planned or under way, or a later case would begin with fetches of
        // this one.
        EXPECT_EQ(scan.Ahead().Planned(), 0);
        EXPECT_EQ(scan.Ahead().Fetching(), 0);
    }
}

// Pages fetched ahead over TLS wait for the first connection to tell whether
// HTTP/2 could carry them all; a server that offers only HTTP/1.1 still gets
// them side by side.
TEST_F(PagesAheadTest, OverTlsWithoutHttp2ThePagesAheadStillGoSideBySide) {
    // The client is given the test authority's certificate through the settings, so that it
    // accepts the TLS server.
    ASSERT_TRUE(authority.WritePem(folder.File("ca.pem")));
    settings.WriteIni("CONNECTION", "CAFILE", folder.File("ca.pem"));
    settings.WriteIni("CONNECTION", "PAGESAHEAD", "3");
    for (int page = 1; page <= kPages; ++page) {
        // Replaces the plain addresses the fixture wrote. Both servers share one record and the
        // paths are the same, so the counting by path works unchanged.
        settings.WriteIni(QStringLiteral("p%1").arg(page), "URL",
                          tlsServer.Url("/p" + std::to_string(page) + ".html"));
    }
    control.Command2_Click();

    EXPECT_EQ(scanned, PageNames());
    EXPECT_EQ(QueuedFiles(), FilesOf(PageNames()));
    for (int page = 1; page <= kPages; ++page) {
        EXPECT_EQ(Count(page), 1) << page;
    }
    // One page at its scan and three ahead, the same peak as over the plain server with this
    // setting.
    EXPECT_EQ(MostAtOnce(), 4);
}

TEST_F(PagesAheadTest, APageWhoseRefererChangedSinceItWasFetchedAheadIsLoadedAgainAtItsScan) {
    // The handler runs after p1's scan and before p3's, when p3 has been requested but not yet
    // read. That gap is where the change must fall.
    QObject::connect(&scan, &crawl::PageScan::Scanned, [this](const QString& name) {
        if (name == "p1") {
            ASSERT_EQ(Count(3), 1);  // fetched ahead with the referer of then
            // Stored under the page's address, not under its name as the URL is.
            settings.WriteIni(Address(3), "REF", kChangedReferer);
        }
    });
    control.Command2_Click();

    EXPECT_EQ(scanned, PageNames());
    // One request was made ahead with the old referer and one at the scan with the new. The
    // assertion also ensures that the search below finds an entry.
    ASSERT_EQ(Count(3), 2);
    const auto all = Requests();
    // Searches from the end, since the record is in arrival order and the load at the scan is the
    // later of the two.
    const auto last = std::find_if(all.rbegin(), all.rend(), [](const Request& request) {
        return request.path == "/p3.html";
    });
    EXPECT_EQ(last->referer, kChangedReferer);
    // Just p3 changes its files, and it keeps its place between p2 and p4 although it was loaded
    // twice.
    QStringList expected = FilesOf({"p1", "p2"});
    expected += FilesOf({"p3"}, "changed");
    expected += FilesOf({"p4", "p5", "p6", "p7", "p8"});
    EXPECT_EQ(QueuedFiles(), expected);
}

TEST_F(PagesAheadTest, AStopDuringAPassLetsThePagesFetchedAheadGoAndTheRestAreLoadedAtTheirScans) {
    size_t requestsAtStop = 0;
    QObject::connect(&scan, &crawl::PageScan::Scanned, [&](const QString& name) {
        if (name == "p1") {
            control.Command2_Click();  // stop
            // Marks a position in the record: requests from this index on arrived after the stop.
            // It is read once the stop has returned and is compared after the pass has ended.
            requestsAtStop = Requests().size();
            EXPECT_GT(requestsAtStop, 1u);  // pages had been fetched ahead
            EXPECT_EQ(scan.Ahead().Planned(), 0);
            EXPECT_EQ(scan.Ahead().Fetching(), 0);
        }
    });
    control.Command2_Click();
    EXPECT_FALSE(control.Running());

    // The pass under way goes on, but none of its later pages is read from
    // a fetch made before the stop.
    EXPECT_EQ(scanned, PageNames());
    const auto all = Requests();
    for (int page = 2; page <= kPages; ++page) {
        const std::string path = "/p" + std::to_string(page) + ".html";
        // Searching from the mark leaves out the fetches made ahead, so a page counts only if it
        // was requested again. If 5 requests had come by the stop, the search would begin at index
        // 5.
        const auto after =
            std::find_if(all.begin() + std::ptrdiff_t(requestsAtStop), all.end(),
                         [&](const Request& request) { return request.path == path; });
        EXPECT_NE(after, all.end()) << path;
    }
    EXPECT_EQ(QueuedFiles(), FilesOf(PageNames()));
}

TEST_F(PagesAheadTest, TheSubPagesOfAGalleryAreFetchedSideBySideAndReadInItsOrder) {
    // A direct scan without the run control, so the fetches ahead seen here come from the
    // gallery's thumbnails and not from the page list.
    scan.ScanPage("gallery", server.Url("/gallery.html"));

    QStringList expected;
    for (int sub = 1; sub <= kSubPages; ++sub) {
        // The sub-page's link and the thumbnail end in the same name, so this list checks the
        // order and that each photo is queued once.
        expected.append(QStringLiteral("s%1.jpg").arg(sub));
        EXPECT_EQ(Count("/s" + std::to_string(sub) + ".jpg.htm"), 1) << sub;
    }
    EXPECT_EQ(QueuedFiles(), expected);
    // All six sub-pages must be under way together, so this also needs default limits that allow
    // at least six requests to one host.
    EXPECT_EQ(MostAtOnce(), kSubPages);
    // Each with the gallery's referer, as the walk loads it.
    for (const Request& request : Requests()) {
        EXPECT_EQ(request.referer, server.Url("/gallery.html").toStdString()) << request.path;
    }
    EXPECT_EQ(scan.Ahead().Planned(), 0);
}
