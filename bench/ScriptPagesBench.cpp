// What running a page's scripts costs a run: whole `pikomike --once` runs of
// 50 registered pages on a local server whose file links are made by script
// (one anchor by document.write, one added after a 200 ms timer, two added
// from a JSON list that fetch() reads from the same server), each link to a
// file of its own. Three configurations, each in a fresh folder:
//
//   scripts   SCRIPT=1 in every page's name section: the script page program
//             loads the pages and every file is saved;
//   plain     the same pages without SCRIPT: today's loader sees only the
//             static anchors, and these pages have none, so nothing is saved;
//   static    the same anchors written in the HTML, no script, today's
//             loader: the fast path for the same files.
//
// Prints every run, then the median of each figure per configuration side
// by side: wall time, time per page, files saved and served, the peak
// resident memory of pikomike, and the peak of the summed resident memory
// (and proportional set size) of every process below it (the script page
// program and the engine's own processes), sampled from /proc every 20 ms:
// getrusage would give only the largest single child.
// After each run it warns of any process of the run that is left.
//
//   bench_script_pages [--pages 50] [--kib 4] [--runs 3]
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PikomikeProcess.h"
#include "ProcessTable.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "ToolRuns.h"

namespace {

constexpr int kLinksPerPage = 4;
constexpr int kSampleMs = 20;
constexpr int kRunTimeoutMs = 600000;
// How long a process of the run may take to go after pikomike has ended.
constexpr int kLeftoverGraceMs = 2000;

enum class Config { Scripts, Plain, Static };

struct ConfigInfo {
    Config config;
    const char* name;
    const char* description;
};

constexpr ConfigInfo kConfigs[] = {
    {Config::Scripts, "scripts", "script links, SCRIPT=1 (script page program)"},
    {Config::Plain, "plain", "script links, no SCRIPT (today's loader: static anchors only)"},
    {Config::Static, "static", "the same anchors as static HTML, no SCRIPT (today's loader)"},
};

std::string FileName(int page, int link) {
    return "p" + std::to_string(page) + "-" + std::to_string(link) + ".jpg";
}

// A page whose four anchors are all made by its scripts.
std::string ScriptPage(int page) {
    return "<html><head><title>page " + std::to_string(page) +
           "</title></head><body>\n"
           "<script>document.write('<a href=\"/files/" +
           FileName(page, 1) +
           "\">written</a>');</script>\n"
           "<script>\n"
           "function addLink(name) {\n"
           "  var a = document.createElement('a');\n"
           "  a.href = '/files/' + name;\n"
           "  a.textContent = name;\n"
           "  document.body.appendChild(a);\n"
           "}\n"
           "setTimeout(function () { addLink('" +
           FileName(page, 2) +
           "'); }, 200);\n"
           "fetch('/lists/" +
           std::to_string(page) +
           ".json').then(function (r) { return r.json(); })\n"
           "  .then(function (names) { names.forEach(addLink); });\n"
           "</script>\n"
           "</body></html>\n";
}

// The same four anchors, written in the HTML.
std::string StaticPage(int page) {
    std::string html =
        "<html><head><title>page " + std::to_string(page) + "</title></head><body>\n";
    for (int link = 1; link <= kLinksPerPage; ++link) {
        html +=
            "<a href=\"/files/" + FileName(page, link) + "\">" + FileName(page, link) + "</a>\n";
    }
    return html + "</body></html>\n";
}

// A "Name:   value kB" field of a /proc file, in KiB; 0 when absent.
qint64 ProcKiB(const QString& path, const QByteArray& name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(name)) {
            return line.mid(name.size()).trimmed().split(' ')[0].toLongLong();
        }
    }
    return 0;
}

struct Peaks {
    qint64 pikomikeKiB = 0;   // VmHWM of pikomike, as last seen
    qint64 helperRssKiB = 0;  // the most of the helper tree's summed VmRSS
    qint64 helperPssKiB = 0;  // the most of its summed Pss
    int helperProcesses = 0;  // the most processes in the helper tree at once
    std::set<pid_t> seen;     // every process of the run's tree ever seen
};

// Samples pikomike's process tree from /proc on its own thread until
// stopped.
class TreeSampler {
  public:
    explicit TreeSampler(pid_t pikomike) : pikomike_(pikomike) {
        thread_ = std::thread([this] {
            while (!stop_) {
                Sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(kSampleMs));
            }
        });
    }
    ~TreeSampler() { Stop(); }

    Peaks Stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        return peaks_;
    }

  private:
    void Sample() {
        const auto processes = AllProcesses();
        const QString self = QStringLiteral("/proc/%1/").arg(pikomike_);
        peaks_.pikomikeKiB = std::max(peaks_.pikomikeKiB, ProcKiB(self + "status", "VmHWM:"));
        qint64 rss = 0;
        qint64 pss = 0;
        int count = 0;
        for (const pid_t pid : Tree(processes, pikomike_)) {
            peaks_.seen.insert(pid);
            if (pid == pikomike_) {
                continue;
            }
            const QString dir = QStringLiteral("/proc/%1/").arg(pid);
            rss += ProcKiB(dir + "status", "VmRSS:");
            pss += ProcKiB(dir + "smaps_rollup", "Pss:");
            ++count;
        }
        peaks_.helperRssKiB = std::max(peaks_.helperRssKiB, rss);
        peaks_.helperPssKiB = std::max(peaks_.helperPssKiB, pss);
        peaks_.helperProcesses = std::max(peaks_.helperProcesses, count);
    }

    const pid_t pikomike_;
    std::atomic<bool> stop_ = false;
    Peaks peaks_;
    std::thread thread_;
};

struct Leftover {
    pid_t pid;
    std::string comm;
    bool handedOver;  // a child of this program now, to be reaped here
};

// The processes of the run that are still there after a grace: those once
// seen below pikomike, and those handed to this program (a child subreaper)
// when their parents ended. Zombies handed over are reaped, not counted.
std::vector<Leftover> Leftovers(const std::set<pid_t>& seen) {
    std::vector<Leftover> left;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        left.clear();
        for (const auto& [pid, info] : AllProcesses()) {
            const bool handedOver = info.ppid == ::getpid();
            if (!handedOver && !seen.count(pid)) {
                continue;
            }
            if (info.state == 'Z') {
                if (handedOver) {
                    ::waitpid(pid, nullptr, WNOHANG);
                }
                continue;
            }
            left.push_back({pid, info.comm, handedOver});
        }
        if (left.empty() || waited.elapsed() > kLeftoverGraceMs) {
            return left;
        }
        QThread::msleep(100);
    }
}

struct RunResult {
    double seconds = -1;
    int saved = 0;
    int served = 0;
    int exitCode = -1;
    QString outputTail;  // the last lines pikomike wrote, when it failed
    Peaks peaks;
    std::vector<Leftover> leftovers;
};

struct Site {
    TestHttpServer server;
    std::atomic<int> filesServed = 0;
};

void PrepareFolder(const TempFolder& folder, const Site& site, Config config, int pages) {
    const storage::SettingsFile settings(folder.Path(), "pikomike");
    settings.WriteIni("CONF", "TIMEOUT", "60");
    settings.WriteIni("Default", "SavePath", "%App%\\got\\");
    for (int page = 1; page <= pages; ++page) {
        const QString name = QStringLiteral("Page%1").arg(page);
        const std::string path =
            (config == Config::Static ? "/static/" : "/pages/") + std::to_string(page) + ".html";
        RegisterPage(folder, name, site.server.Url(path), "0");
        if (config == Config::Scripts) {
            settings.WriteIni(name, "SCRIPT", "1");
        }
    }
}

int FilesUnder(const QString& folder) {
    int count = 0;
    for (QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();
         it.next()) {
        ++count;
    }
    return count;
}

RunResult RunOnce(Site& site, Config config, int pages) {
    TempFolder folder;
    PrepareFolder(folder, site, config, pages);
    site.filesServed = 0;
    QProcess process;
    process.setProgram(PIKOMIKE_EXECUTABLE);
    process.setArguments({"--once", "--folder", folder.Path()});
    process.setProcessEnvironment(EnvironmentWithoutDisplay());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardOutputFile(folder.File("output.txt"));
    RunResult result;
    QElapsedTimer timer;
    timer.start();
    process.start();
    if (!process.waitForStarted(-1)) {
        return result;
    }
    TreeSampler sampler(pid_t(process.processId()));
    const bool finished = process.waitForFinished(kRunTimeoutMs);
    const double seconds = timer.nsecsElapsed() / 1e9;
    result.peaks = sampler.Stop();
    if (!finished) {
        process.kill();
        process.waitForFinished(-1);
    }
    result.leftovers = Leftovers(result.peaks.seen);
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.seconds = finished ? seconds : -1;
    result.saved = FilesUnder(folder.File("got"));
    if (result.exitCode != 0 || !finished) {
        const QStringList lines = QString::fromUtf8(folder.Read("output.txt")).split('\n');
        result.outputTail = lines.mid(std::max<qsizetype>(0, lines.size() - 12)).join('\n');
    }
    result.served = site.filesServed;
    return result;
}

double MiB(qint64 kib) {
    return kib / 1024.0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption pagesOption("pages", "registered pages", "N", "50");
    const QCommandLineOption kibOption("kib", "KiB per file", "N", "4");
    const QCommandLineOption runsOption("runs", "runs of each configuration", "N", "3");
    parser.addOptions({pagesOption, kibOption, runsOption});
    parser.addHelpOption();
    parser.process(app);
    const auto number = [&parser](const QCommandLineOption& option) {
        return std::max(1, parser.value(option).toInt());
    };
    const int pages = number(pagesOption);
    const int kib = number(kibOption);
    const int runs = number(runsOption);
    const int links = pages * kLinksPerPage;

    // Processes of a run whose parents end come to this program, so that
    // one left by the run is found even once it is no longer below pikomike.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);

    Site site;
    const std::string body(std::size_t(kib) * 1024, 'x');
    site.server.Server().Get(
        R"(/pages/(\d+)\.html)", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(ScriptPage(std::stoi(request.matches[1])), "text/html");
        });
    site.server.Server().Get(
        R"(/static/(\d+)\.html)", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(StaticPage(std::stoi(request.matches[1])), "text/html");
        });
    site.server.Server().Get(
        R"(/lists/(\d+)\.json)", [](const httplib::Request& request, httplib::Response& response) {
            const int page = std::stoi(request.matches[1]);
            response.set_content("[\"" + FileName(page, 3) + "\", \"" + FileName(page, 4) + "\"]",
                                 "application/json");
        });
    site.server.Server().Get(R"(/files/p\d+-\d\.jpg)",
                             [&site, &body](const httplib::Request&, httplib::Response& response) {
                                 ++site.filesServed;
                                 response.set_content(body, "image/jpeg");
                             });
    site.server.Start();

    std::printf(
        "pikomike --once: %d pages, each linking %d files of %d KiB (%d in all) by script: one "
        "anchor by document.write, one after a 200 ms timer, two from a fetch()ed JSON list; "
        "%d run(s) of each configuration in turn\n",
        pages, kLinksPerPage, kib, links, runs);
    for (const ConfigInfo& info : kConfigs) {
        std::printf("  %-8s %s\n", info.name, info.description);
    }
    std::printf("\n");
    std::fflush(stdout);

    std::map<Config, std::vector<RunResult>> results;
    bool leftover = false;
    for (int run = 1; run <= runs; ++run) {
        for (const ConfigInfo& info : kConfigs) {
            const RunResult result = RunOnce(site, info.config, pages);
            std::printf(
                "  run %d  %-8s %8.3f s  %4d saved  %4d served  pikomike %6.1f MiB  "
                "helper tree %6.1f MiB RSS, %6.1f MiB PSS, %d processes%s\n",
                run, info.name, result.seconds, result.saved, result.served,
                MiB(result.peaks.pikomikeKiB), MiB(result.peaks.helperRssKiB),
                MiB(result.peaks.helperPssKiB), result.peaks.helperProcesses,
                result.seconds < 0 ? "  FAILED (time limit)"
                : result.exitCode != 0
                    ? qPrintable(QStringLiteral("  FAILED (exit code %1)").arg(result.exitCode))
                    : "");
            if (!result.outputTail.isEmpty()) {
                std::printf("    its output ends:\n%s\n", qPrintable(result.outputTail));
            }
            for (const Leftover& process : result.leftovers) {
                std::printf("  WARNING: process left after the run: %d %s (killed)\n",
                            int(process.pid), process.comm.c_str());
                ::kill(process.pid, SIGKILL);
                if (process.handedOver) {
                    ::waitpid(process.pid, nullptr, 0);
                }
                leftover = true;
            }
            std::fflush(stdout);
            results[info.config].push_back(result);
        }
    }
    // Failed runs are left out of the medians; "-" when none is left.
    const auto completed = [&results](Config config) {
        std::vector<RunResult> runs;
        std::copy_if(results[config].begin(), results[config].end(), std::back_inserter(runs),
                     [](const RunResult& r) { return r.seconds >= 0 && r.exitCode == 0; });
        return runs;
    };
    const auto row = [&](const QString& label, const char* format, auto figure) {
        std::printf("%-34s", qPrintable(label));
        for (const ConfigInfo& info : kConfigs) {
            std::vector<double> values;
            for (const RunResult& result : completed(info.config)) {
                values.push_back(double(figure(result)));
            }
            if (values.empty()) {
                std::printf(" %12s", "-");
            } else {
                std::printf(format, bench::Median(values));
            }
        }
        std::printf("\n");
    };
    std::printf("\n%-34s %12s %12s %12s\n", "median of the completed runs", "scripts", "plain",
                "static");
    std::printf("%-34s", "runs completed");
    for (const ConfigInfo& info : kConfigs) {
        std::printf(
            " %12s",
            qPrintable(QStringLiteral("%1 of %2").arg(completed(info.config).size()).arg(runs)));
    }
    std::printf("\n");
    row("wall time, s", " %12.3f", [](const RunResult& r) { return r.seconds; });
    row("time per page, ms", " %12.1f",
        [pages](const RunResult& r) { return 1000 * r.seconds / pages; });
    row(QStringLiteral("files saved (of %1)").arg(links), " %12.0f",
        [](const RunResult& r) { return r.saved; });
    row("files served", " %12.0f", [](const RunResult& r) { return r.served; });
    row("pikomike peak RSS, MiB", " %12.1f",
        [](const RunResult& r) { return MiB(r.peaks.pikomikeKiB); });
    row("helper tree peak summed RSS, MiB", " %12.1f",
        [](const RunResult& r) { return MiB(r.peaks.helperRssKiB); });
    row("helper tree peak summed PSS, MiB", " %12.1f",
        [](const RunResult& r) { return MiB(r.peaks.helperPssKiB); });
    row("helper tree processes at most", " %12.0f",
        [](const RunResult& r) { return r.peaks.helperProcesses; });
    std::printf(
        "\nplain saves only the static anchors of the pages, and these have none: its files "
        "saved are fewer by design.\nSummed RSS counts the pages the engine's processes share "
        "once in each; PSS divides them among the sharers.\n");
    if (leftover) {
        std::printf("WARNING: some run left processes behind (see above)\n");
    }

    bool complete = !leftover;
    for (const Config config : {Config::Scripts, Config::Static}) {
        for (const RunResult& result : results[config]) {
            complete = complete && result.exitCode == 0 && result.saved == links;
        }
    }
    return complete ? 0 : 1;
}
