// Fetches files from a local HTTP server through the transfer engine with 16
// slots, driven as the download dispatcher drives it (place addresses with
// RequestURL while a slot answers, collect with GetRequestDATA, wait for the
// next event when a pass did nothing), and the same addresses with aria2c and
// wget2 at 16 parallel transfers; prints seconds and MB/s side by side.
// Two workloads: 1,000 bodies of 100 KiB and 20 of 8 MiB.
//
//   bench_transfer_engine
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <map>
#include <utility>

#include "TestHttpServer.h"
#include "ToolRuns.h"
#include "platform/core/EventLoop.h"
#include "platform/core/RowList.h"
#include "platform/net/CurlMulti.h"
#include "storage/FileHelpers.h"
#include "storage/SettingsFile.h"
#include "transfer/TransferEngine.h"

namespace {

struct Workload {
    int files;
    int kib;
};

// `folder` empty: bodies are handed over and dropped; else each is moved
// there under its address's last segment, as the dispatcher would.
bench::Run RunEngine(const QString& tool, const QStringList& urls, const QString& folder) {
    QTemporaryDir appFolder;
    const storage::SettingsFile settings(appFolder.path(), "pikomike");
    settings.WriteIni("CONNECTION", "NUM", "16");
    settings.WriteIni("CONF", "AGENT", "bench");
    // Every address with its origin row, as a page scan leaves them.
    platform::RowList origins({"URL", "PAGE", "FROM"});
    for (const QString& url : urls) {
        origins.Add({url, "http://127.0.0.1/gallery.html", "http://127.0.0.1/"});
    }
    platform::CurlMulti multi;
    transfer::TransferEngine engine(settings, multi, origins, appFolder.filePath("parts"));
    engine.EngineInit();

    std::deque<QString> queue(urls.begin(), urls.end());
    bench::Run run{tool, 0, 0, folder.isEmpty() ? "bodies handed over, not kept" : ""};
    int failed = 0;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        bool worked = false;
        while (!queue.empty() && engine.RequestURL(queue.front()) > 0) {
            queue.pop_front();
            worked = true;
        }
        const int slot = engine.GetRequestDATA();
        if (slot > 0) {
            worked = true;
            if (!engine.TGhead.startsWith("HTTP/1.1 200")) {
                ++failed;
            } else if (folder.isEmpty()) {
                run.bytes += engine.TGdata.Size();
            } else if (storage::MoveFileInto(engine.TGdata.Path(),
                                             folder + "/" + engine.TGurl.section('/', -1))) {
                engine.TGdata.Moved();
                run.bytes += engine.TGdata.Size();
            }
        } else if (slot == -2 && queue.empty()) {
            break;
        }
        if (!worked) {
            // Nothing placed and nothing collected: on at the next event.
            platform::WaitUntil([first = true]() mutable { return !std::exchange(first, false); });
        }
    }
    run.seconds = timer.nsecsElapsed() / 1e9;
    if (failed > 0) {
        run.note += QStringLiteral(" %1 failed").arg(failed);
    }
    engine.EngineInit();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Workload workloads[] = {{1000, 100}, {20, 8 * 1024}};

    std::map<int, std::string> bodies;
    for (const Workload& workload : workloads) {
        bodies[workload.kib] = std::string(std::size_t(workload.kib) * 1024, 'p');
    }
    TestHttpServer server;
    server.Server().Get(R"(/(\d+)k/(\d+)\.bin)",
                        [&](const httplib::Request& request, httplib::Response& response) {
                            const auto body = bodies.find(std::stoi(request.matches[1]));
                            if (body == bodies.end()) {
                                response.status = 404;
                                return;
                            }
                            response.set_content(body->second, "application/octet-stream");
                        });
    server.Start();

    for (const Workload& workload : workloads) {
        QTemporaryDir work(bench::WorkFolderTemplate("bench_transfer_engine"));
        QStringList urls;
        for (int i = 0; i < workload.files; ++i) {
            urls << server.Url("/" + std::to_string(workload.kib) + "k/" + std::to_string(i) +
                               ".bin");
        }
        const QString list = bench::WriteUrlList(work.path(), urls);
        const QString ours = work.filePath("ours");
        QDir().mkpath(ours);

        std::vector<bench::Run> runs;
        runs.push_back(RunEngine("pikomike engine, dropped", urls, {}));
        runs.push_back(RunEngine("pikomike engine, saved", urls, ours));
        for (bench::Run& peer : bench::RunPeers(list, work.path())) {
            runs.push_back(std::move(peer));
        }
        const QString size = workload.kib % 1024 == 0
                                 ? QStringLiteral("%1 MiB").arg(workload.kib / 1024)
                                 : QStringLiteral("%1 KiB").arg(workload.kib);
        bench::PrintRuns(QStringLiteral("\n%1 files of %2 from 127.0.0.1, 16 at a time")
                             .arg(workload.files)
                             .arg(size),
                         runs, qint64(workload.files) * workload.kib * 1024);
    }
    server.Stop();
    return 0;
}
