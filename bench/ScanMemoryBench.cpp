// The memory one page scan takes: a page of some 31 MiB holding 1,090,000
// file anchors, served on loopback, scanned once into an empty history, so
// that every anchor becomes a candidate row, an origin row and a queue row.
// Prints the page's size, the scan's time, the process's resident memory
// before the scan, its peak during the scan and what stays after it, and the
// peak's growth over the page's size, also apart for the page's load (up to
// its parsed document) and for the rows made from it, and malloc's bytes in
// use at the document's completion and after the scan (the resident peak of
// the rows cannot fall below what the load left resident). Only the scan is
// measured: the queued files are not fetched.
//
//   bench_scan_memory [anchors=1090000]
#include <malloc.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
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

// Sent as it stands: the test server compresses text/html for a client that
// accepts it, as the scan's loader does.
constexpr char kScanPageType[] = "application/octet-stream";
constexpr size_t kChunkBytes = 64 * 1024;

// Anchors as a generated index lists its files, with four extensions, every
// sixth one captioned with its number and the others with one digit:
// about 30 bytes an anchor.
std::string IndexPage(int anchors) {
    static const char* const kExtensions[] = {"jpg", "png", "gif", "zip"};
    std::string page = "<html><head><title>index</title></head><body>\n";
    page.reserve(size_t(anchors) * 30 + 64);
    char anchor[64];
    for (int i = 0; i < anchors; ++i) {
        const int length =
            i % 6 == 0 ? std::snprintf(anchor, sizeof anchor, "<a href=\"/f/%06d.%s\">%06d</a>", i,
                                       kExtensions[i % 4], i)
                       : std::snprintf(anchor, sizeof anchor, "<a href=\"/f/%06d.%s\">%d</a>", i,
                                       kExtensions[i % 4], i % 10);
        page.append(anchor, size_t(length));
    }
    page += "\n</body></html>\n";
    return page;
}

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM").
qint64 StatusKiB(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// Sets the peak resident memory back to the memory resident now.
bool ResetPeak() {
    QFile clearRefs("/proc/self/clear_refs");
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// The bytes malloc has given out and not had back, in KiB.
qint64 HeapKiB() {
    const struct mallinfo2 info = mallinfo2();
    return qint64((info.uordblks + info.hblkhd) / 1024);
}

double MiB(qint64 kib) {
    return double(kib) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int anchors = args.size() > 1 ? args[1].toInt() : 1090000;

    const std::string page = IndexPage(anchors);
    TestHttpServer server;
    server.Server().Get(
        "/index.html", [&page](const httplib::Request&, httplib::Response& response) {
            response.set_content_provider(
                page.size(), kScanPageType,
                [&page](size_t offset, size_t length, httplib::DataSink& sink) {
                    return sink.write(page.data() + offset, std::min(length, kChunkBytes));
                });
        });
    server.Start();

    QTemporaryDir folder(bench::WorkFolderTemplate("pikomike-scan-memory"));
    const storage::SettingsFile settings(folder.path(), "pikomike");
    RecordingDialogs dialogs;
    platform::CurlMulti multi;
    crawl::DownloadHistory history(folder.path());
    crawl::PageScan scan(settings, history, multi, dialogs);

    malloc_trim(0);
    if (!ResetPeak()) {
        std::fprintf(stderr, "bench_scan_memory: cannot reset the peak (/proc/self/clear_refs)\n");
        return 1;
    }
    const qint64 before = StatusKiB("VmRSS");
    const qint64 heapBefore = HeapKiB();
    // Before the scan takes the document and makes its rows.
    qint64 loadPeak = -1;
    qint64 heapParsed = -1;
    QObject::connect(&scan.WebBrowser1(), &platform::WebBrowser::DocumentComplete, [&] {
        loadPeak = StatusKiB("VmHWM");
        heapParsed = HeapKiB();
        ResetPeak();
    });
    QElapsedTimer timer;
    timer.start();
    scan.ScanPage("bench", server.Url("/index.html"));
    const double seconds = timer.nsecsElapsed() / 1e9;
    const qint64 rowsPeak = StatusKiB("VmHWM");
    const qint64 peak = std::max(loadPeak, rowsPeak);
    const qint64 after = StatusKiB("VmRSS");
    const qint64 heapAfter = HeapKiB();

    const double pageMiB = double(page.size()) / (1024.0 * 1024.0);
    const int rows = scan.EntryList().Count();
    std::printf("Page scan of %d anchors, %zu bytes (%.1f MiB), into an empty history\n", anchors,
                page.size(), pageMiB);
    std::printf("  scan                 %8.3f s\n", seconds);
    std::printf("  rows                 %d candidates, %d origins, %d queued%s\n",
                scan.ListView1().Count(), scan.ListView2().Count(), rows,
                rows == anchors ? "" : "  (unexpected count)");
    std::printf("  resident before      %8.1f MiB\n", MiB(before));
    std::printf("  peak during the scan %8.1f MiB (+%.1f MiB, %.2f times the page)\n", MiB(peak),
                MiB(peak - before), MiB(peak - before) / pageMiB);
    std::printf("    loading the page   %8.1f MiB (+%.1f MiB, %.2f times the page)\n",
                MiB(loadPeak), MiB(loadPeak - before), MiB(loadPeak - before) / pageMiB);
    std::printf("    making the rows    %8.1f MiB (+%.1f MiB, %.2f times the page)\n",
                MiB(rowsPeak), MiB(rowsPeak - before), MiB(rowsPeak - before) / pageMiB);
    std::printf("  resident after       %8.1f MiB (+%.1f MiB, %.2f times the page)\n", MiB(after),
                MiB(after - before), MiB(after - before) / pageMiB);
    std::printf("  heap in use          +%.1f MiB with the parsed page, +%.1f MiB after the scan\n",
                MiB(heapParsed - heapBefore), MiB(heapAfter - heapBefore));
    return rows == anchors ? 0 : 1;
}
