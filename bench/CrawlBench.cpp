// Times the page scan on loopback: a page of 10,000 file anchors against a
// download history of 10,000 lines (half of the anchors listed in it); a page
// of 3,000 thumbnails in anchors to their files, read as anchors (LAYOUT 0)
// and as the images it shows (LAYOUT 1); and galleries of 500 thumbnails
// whose pages are loaded one after another: sub-pages named after the files
// (LAYOUT 0, and the same pages read as LAYOUT 2) and pages of any name
// showing the photo beside the thumbnails of the photos before and after it
// (LAYOUT 2). Each case is scanned three
// times: the first scan of the first case also reads and indexes the history,
// the later ones find it unchanged. Beside it, wget fetches the same pages
// (the page alone; a gallery and its pages, one after another).
//
//   bench_crawl [anchors=10000] [history lines=10000] [thumbnails=500]
//               [shown thumbnails=3000]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "RecordingDialogs.h"
#include "TestHttpServer.h"
#include "ToolRuns.h"
#include "crawl/DownloadHistory.h"
#include "crawl/PageScan.h"
#include "platform/net/CurlMulti.h"
#include "storage/SettingsFile.h"

namespace {

constexpr int kScans = 3;

// A type that the test server sends as it stands. Text/html it compresses with
// brotli for a client that accepts it, as the scan's loader does, and that
// takes the server longer than the whole scan takes us. wget asks for no
// compression and gets text/html, which it needs to follow links.
constexpr char kScanPageType[] = "application/octet-stream";

std::string Number(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%05d", i);
    return text;
}

std::string BigPage(int anchors) {
    std::string page = "<html><body>\n";
    for (int i = 0; i < anchors; ++i) {
        page += "<a href=\"files/f" + Number(i) + ".jpg\">file " + Number(i) + "</a>\n";
    }
    return page + "</body></html>\n";
}

std::string Gallery(int thumbnails) {
    std::string page = "<html><body>\n";
    for (int i = 0; i < thumbnails; ++i) {
        page += "<a href=\"sub/p" + Number(i) + ".jpg.htm\"><img src=\"t/p" + Number(i) +
                ".jpg\"></a>\n";
    }
    return page + "</body></html>\n";
}

// 3,000 photos whose thumbnails, of a declared size, are anchors to them.
std::string ThumbnailPage(int thumbnails) {
    std::string page = "<html><body>\n";
    for (int i = 0; i < thumbnails; ++i) {
        page += "<a href=\"files/f" + Number(i) + ".jpg\"><img src=\"t/f" + Number(i) +
                ".jpg\" width=\"160\" height=\"120\" alt=\"photo " + Number(i) + "\"></a>\n";
    }
    return page + "</body></html>\n";
}

std::string SlideGallery(int thumbnails) {
    std::string page = "<html><body>\n";
    for (int i = 0; i < thumbnails; ++i) {
        page += "<a href=\"slide/s" + Number(i) + ".html\"><img src=\"t/p" + Number(i) +
                ".jpg\"></a>\n";
    }
    return page + "</body></html>\n";
}

std::string Slide(int i, int thumbnails) {
    std::string page = "<html><body><a href=\"../index.html\">index</a>\n";
    for (const int other : {i - 1, i + 1}) {
        if (other >= 0 && other < thumbnails) {
            page += "<a href=\"s" + Number(other) + ".html\"><img src=\"../t/p" + Number(other) +
                    ".jpg\"></a>\n";
        }
    }
    return page + "<img src=\"../files/p" + Number(i) +
           ".jpg\" width=\"1600\" height=\"1200\"></body></html>\n";
}

// Scans `address` kScans times in a fresh program folder, read as `layout`;
// prints each time.
void Scan(const char* title, const QString& address, const QByteArray& history, int expected,
          const char* layout = "0") {
    QTemporaryDir folder(bench::WorkFolderTemplate("pikomike-crawl"));
    if (!history.isEmpty()) {
        QFile file(folder.filePath("down.txt"));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(history);
        }
    }
    const storage::SettingsFile settings(folder.path(), "pikomike");
    settings.WriteIni("bench", "LAYOUT", layout);
    RecordingDialogs dialogs;
    platform::CurlMulti multi;
    crawl::DownloadHistory downloads(folder.path());
    crawl::PageScan scan(settings, downloads, multi, dialogs);
    std::printf("%s\n", title);
    for (int i = 1; i <= kScans; ++i) {
        // As a dispatch run leaves it: an address still queued is not queued again.
        scan.EntryList().Clear();
        QElapsedTimer timer;
        timer.start();
        scan.ScanPage("bench", address);
        const double seconds = timer.nsecsElapsed() / 1e9;
        const int queued = scan.EntryList().Count();
        std::printf("  scan %d%-28s %8.3f s  %6d queued%s\n", i,
                    i == 1 && !history.isEmpty() ? " (history read and indexed)" : "", seconds,
                    queued, queued == expected ? "" : "  (unexpected count)");
    }
}

void RunWget(const char* title, const QStringList& args) {
    const QString wget = QStandardPaths::findExecutable("wget");
    if (wget.isEmpty()) {
        std::printf("  %-38s not installed\n", title);
        return;
    }
    QTemporaryDir folder(bench::WorkFolderTemplate("pikomike-crawl-wget"));
    QProcess process;
    process.setWorkingDirectory(folder.path());
    QElapsedTimer timer;
    timer.start();
    process.start(wget, QStringList{"-q", "-e", "robots=off"} + args);
    process.waitForFinished(-1);
    std::printf("  %-38s %8.3f s%s\n", title, timer.nsecsElapsed() / 1e9,
                process.exitCode() == 0 ? "" : "  (wget failed)");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int anchors = args.size() > 1 ? args[1].toInt() : 10000;
    const int lines = args.size() > 2 ? args[2].toInt() : 10000;
    const int thumbnails = args.size() > 3 ? args[3].toInt() : 500;
    const int shownThumbnails = args.size() > 4 ? args[4].toInt() : 3000;

    const std::string bigPage = BigPage(anchors);
    const std::string gallery = Gallery(thumbnails);
    const std::string thumbnailPage = ThumbnailPage(shownThumbnails);
    const std::string slideGallery = SlideGallery(thumbnails);
    TestHttpServer server;
    // Every page twice: under /scan/ for the scan, under /wget/ as text/html.
    auto& http = server.Server();
    const auto reply = [](httplib::Response& response, const std::string& client,
                          const std::string& content) {
        response.set_content(content, client == "scan" ? kScanPageType : "text/html");
    };
    http.Get("/(scan|wget)/big.html",
             [&](const httplib::Request& request, httplib::Response& response) {
                 reply(response, request.matches[1], bigPage);
             });
    http.Get("/(scan|wget)/gallery/index.html",
             [&](const httplib::Request& request, httplib::Response& response) {
                 reply(response, request.matches[1], gallery);
             });
    http.Get(R"(/(scan|wget)/gallery/sub/p(\d+)\.jpg\.htm)",
             [&](const httplib::Request& request, httplib::Response& response) {
                 const std::string n = request.matches[2];
                 reply(response, request.matches[1],
                       "<html><body><a href=\"../index.html\">back</a><a href=\"../files/p" + n +
                           ".jpg\"><img src=\"t/p" + n + ".jpg\"></a></body></html>");
             });
    http.Get("/(scan|wget)/thumbnails.html",
             [&](const httplib::Request& request, httplib::Response& response) {
                 reply(response, request.matches[1], thumbnailPage);
             });
    http.Get("/(scan|wget)/slides/index.html",
             [&](const httplib::Request& request, httplib::Response& response) {
                 reply(response, request.matches[1], slideGallery);
             });
    http.Get(R"(/(scan|wget)/slides/slide/s(\d+)\.html)", [&](const httplib::Request& request,
                                                              httplib::Response& response) {
        reply(response, request.matches[1], Slide(std::stoi(request.matches[2]), thumbnails));
    });
    server.Start();

    // Lines for the second half of the anchors and beyond.
    QByteArray history;
    for (int i = anchors / 2; i < anchors / 2 + lines; ++i) {
        history += server.Url("/scan/files/f" + Number(i) + ".jpg").toUtf8() + "\r\n";
    }
    const int listedAnchors = std::max(0, std::min(anchors, anchors / 2 + lines) - anchors / 2);

    std::printf("Page scan on loopback, %d scans per case\n", kScans);
    Scan(qPrintable(QStringLiteral("%1 file anchors, history of %2 lines").arg(anchors).arg(lines)),
         server.Url("/scan/big.html"), history, anchors - listedAnchors);
    RunWget("wget: the page alone", {"-O", "/dev/null", server.Url("/wget/big.html")});

    const QString thumbnailTitle =
        QStringLiteral("%1 thumbnails in anchors to their files").arg(shownThumbnails);
    Scan(qPrintable(thumbnailTitle + QStringLiteral(", LAYOUT 0")),
         server.Url("/scan/thumbnails.html"), {}, shownThumbnails);
    Scan(qPrintable(thumbnailTitle + QStringLiteral(", LAYOUT 1 (images shown)")),
         server.Url("/scan/thumbnails.html"), {}, shownThumbnails, "1");
    RunWget("wget: the page alone", {"-O", "/dev/null", server.Url("/wget/thumbnails.html")});

    Scan(qPrintable(QStringLiteral("gallery of %1 thumbnails, one sub-page each").arg(thumbnails)),
         server.Url("/scan/gallery/index.html"), {}, thumbnails);
    RunWget("wget -r -l1: the gallery and sub-pages",
            {"-r", "-l", "1", "-nd", "-A", "htm,html", server.Url("/wget/gallery/index.html")});
    Scan(qPrintable(QStringLiteral("the same gallery, LAYOUT 2")),
         server.Url("/scan/gallery/index.html"), {}, thumbnails, "2");

    Scan(qPrintable(
             QStringLiteral("gallery of %1 thumbnails, one page each, LAYOUT 2").arg(thumbnails)),
         server.Url("/scan/slides/index.html"), {}, thumbnails, "2");
    RunWget("wget -r -l1: the gallery and its pages",
            {"-r", "-l", "1", "-nd", "-A", "html", server.Url("/wget/slides/index.html")});
    return 0;
}
