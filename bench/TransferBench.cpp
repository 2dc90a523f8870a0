// Fetches the same files from a local HTTP server with the program's transfer
// component (16 inets, each body written to its part file as it arrives, then
// dropped or renamed into a folder) and with aria2c and wget2 at 16 parallel
// transfers, and prints seconds and MB/s side by side.
//
//   bench_transfer [files=1000] [KiB per file=100]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <memory>

#include "TestHttpServer.h"
#include "ToolRuns.h"
#include "platform/core/EventLoop.h"
#include "platform/net/CurlMulti.h"
#include "platform/net/Inet.h"

namespace {

// The peers' command lines also ask for 16 transfers at once; change them together or the rows no
// longer compare.
constexpr int kSlots = 16;
constexpr char kHeaders[] = "REFERER: http://127.0.0.1/\r\nUSER_AGENT: bench\r\n\r\n";

// `folder` empty: bodies are dropped; else each is moved there.
double RunOurs(const QStringList& urls, const QString& parts, const QString& folder,
               qint64& bytes) {
    // Declared before `inets`, so it outlives the inets that are made with it.
    platform::CurlMulti multi;
    std::deque<QString> queue(urls.begin(), urls.end());
    std::vector<std::unique_ptr<platform::Inet>> inets;
    int active = 0;
    bytes = 0;
    int saved = 0;
    const auto startNext = [&](platform::Inet& inet) {
        if (queue.empty()) {
            return;
        }
        inet.Execute(queue.front(), "GET", {}, kHeaders);
        queue.pop_front();
        ++active;
    };
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kSlots; ++i) {
        auto& inet = *inets.emplace_back(std::make_unique<platform::Inet>(multi, i, parts));
        // States 11 and 12 both free the slot for the next address, but only 12 has its body
        // counted. `index` must be the number the inet was made with, as that is its place in
        // `inets`.
        QObject::connect(&inet, &platform::Inet::StateChanged, [&](int index, int state) {
            if (state != 11 && state != 12) {
                return;
            }
            platform::Inet& done = *inets[index];
            --active;
            if (state == 12) {
                const platform::BodyFile& body = done.Body();
                // Saved files are named 0, 1, 2 and so on in the order they finish, not by their
                // address.
                if (!folder.isEmpty() &&
                    QFile::rename(body.Path(), QStringLiteral("%1/%2").arg(folder).arg(saved++))) {
                    body.Moved();
                }
                bytes += body.Size();
            }
            startNext(done);
        });
        startNext(inet);
    }
    // With no addresses nothing was started, and this condition holds at once.
    platform::WaitUntil([&] { return active == 0 && queue.empty(); });
    return timer.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int kib = argc > 2 ? std::atoi(argv[2]) : 100;

    TestHttpServer server;
    // Every response is made from this one string, which the handler holds by reference; the
    // server is stopped before the string goes away.
    const std::string body(std::size_t(kib) * 1024, 'p');
    server.Server().Get(R"(/f/(\d+)\.bin)",
                        [&](const httplib::Request&, httplib::Response& response) {
                            response.set_content(body, "application/octet-stream");
                        });
    server.Start();
    const int port = server.Port();

    QTemporaryDir work(bench::WorkFolderTemplate("bench_transfer"));
    QStringList urls;
    for (int i = 0; i < files; ++i) {
        urls << QStringLiteral("http://127.0.0.1:%1/f/%2.bin").arg(port).arg(i);
    }
    const QString list = bench::WriteUrlList(work.path(), urls);

    std::vector<bench::Run> runs;
    qint64 ourBytes = 0;
    const QString parts = work.filePath("parts");
    const double dropped = RunOurs(urls, parts, {}, ourBytes);
    // The note keeps this run from being the base of the ratios, since FastestComplete passes over
    // runs that have one.
    runs.push_back({"pikomike, dropped", dropped, ourBytes, "bodies written, not kept"});
    // A rename does not create its target folder, so the folder must exist before the run.
    QDir(work.path()).mkdir("ours");
    const double saved = RunOurs(urls, parts, work.filePath("ours"), ourBytes);
    // The bytes come from the folder, not from `ourBytes`, so a body whose rename failed is
    // missing from the total.
    runs.push_back({"pikomike, saved", saved, bench::FolderBytes(work.filePath("ours")), {}});
    for (bench::Run& peer : bench::RunPeers(list, work.path())) {
        runs.push_back(std::move(peer));
    }
    server.Stop();

    // The expected size is widened before multiplying: 30000 files of 100 KiB make 3,072,000,000
    // bytes, more than a 32-bit int holds.
    bench::PrintRuns(
        QStringLiteral("%1 files of %2 KiB from 127.0.0.1, 16 at a time").arg(files).arg(kib), runs,
        qint64(files) * kib * 1024);
    return 0;
}
