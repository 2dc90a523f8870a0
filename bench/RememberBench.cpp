// What remembering the saved files costs a run: whole `pikomike --once` runs
// of one page of new files on a local server, in a program folder whose
// down.txt holds many lines that match none of them, with [CONF] REMEMBER
// on and off in turn. Each run starts from a fresh copy of the folder, so
// every file is new to both. Prints every run's seconds, then the median of
// each setting side by side and their ratio, and checks that the run with
// REMEMBER on appended one line per file.
//
//   bench_remember [--lines 100000] [--files 1000] [--kib 4] [--runs 5]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "TestHttpServer.h"
#include "ToolRuns.h"
#include "storage/PageList.h"
#include "storage/SettingsFile.h"

namespace {

struct Setup {
    QString pageUrl;
    QByteArray history;
};

// A program folder with the page registered and the history in place.
void PrepareFolder(const QString& folder, const Setup& setup, bool remember) {
    storage::PageList(folder).AccessPageList({}, {}, "NEW", "Gallery");
    const storage::SettingsFile settings(folder, "pikomike");
    settings.WriteIni("Gallery", "URL", setup.pageUrl);
    settings.WriteIni("Gallery", "INTERVAL", "0");
    settings.WriteIni("CONF", "TIMEOUT", "60");
    settings.WriteIni("CONF", "REMEMBER", remember ? "1" : "0");
    settings.WriteIni("Default", "SavePath", "%App%\\got\\");
    QFile file(folder + "/down.txt");
    if (!file.open(QIODevice::WriteOnly) || file.write(setup.history) != setup.history.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
}

qsizetype Lines(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : -1;
}

struct RunResult {
    double seconds = -1;
    qsizetype saved = 0;
    qsizetype historyLines = 0;
};

RunResult RunOnce(const Setup& setup, bool remember) {
    QTemporaryDir folder(bench::WorkFolderTemplate("pikomike-remember"));
    PrepareFolder(folder.path(), setup, remember);
    QProcess process;
    process.setProgram(PIKOMIKE_EXECUTABLE);
    process.setArguments({"--once", "--folder", folder.path()});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start();
    RunResult result;
    if (!process.waitForFinished(300000) || process.exitCode() != 0) {
        return result;
    }
    result.seconds = timer.nsecsElapsed() / 1e9;
    result.saved = QDir(folder.filePath("got")).entryList(QDir::Files).size();
    result.historyLines = Lines(folder.filePath("down.txt"));
    return result;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption lines("lines", "lines of down.txt", "N", "100000");
    const QCommandLineOption files("files", "new files on the page", "N", "1000");
    const QCommandLineOption kib("kib", "KiB per file", "N", "4");
    const QCommandLineOption runs("runs", "runs of each setting", "N", "5");
    parser.addOptions({lines, files, kib, runs});
    parser.addHelpOption();
    parser.process(app);
    const auto number = [&parser](const QCommandLineOption& option) {
        return std::max(1, parser.value(option).toInt());
    };
    const int lineCount = number(lines);
    const int fileCount = number(files);
    const int runCount = number(runs);

    const std::string body(std::size_t(number(kib)) * 1024, 'x');
    TestHttpServer server;
    server.Server().Get("/page.html", [fileCount](const httplib::Request&, httplib::Response& r) {
        std::string page = "<html><body>\n";
        for (int i = 1; i <= fileCount; ++i) {
            page += "<a href=\"files/f" + std::to_string(i) + ".jpg\">f</a>\n";
        }
        r.set_content(page + "</body></html>\n", "text/html");
    });
    server.Server().Get(R"(/files/f\d+\.jpg)",
                        [&body](const httplib::Request&, httplib::Response& r) {
                            r.set_content(body, "image/jpeg");
                        });
    server.Start();

    // Addresses of another host, quoted as the program writes them.
    Setup setup{server.Url("/page.html"), {}};
    for (int i = 0; i < lineCount; ++i) {
        setup.history += "\"http://old.example/2026/" + QByteArray::number(i) + ".jpg\"\r\n";
    }

    std::printf(
        "pikomike --once: a page of %d new files of %d KiB, down.txt of %d lines, "
        "%d runs each with REMEMBER off and on, in turn\n",
        fileCount, number(kib), lineCount, runCount);
    std::vector<double> off;
    std::vector<double> on;
    bool complete = true;
    for (int run = 1; run <= runCount; ++run) {
        for (const bool remember : {false, true}) {
            const RunResult result = RunOnce(setup, remember);
            const qsizetype expectedLines = lineCount + (remember ? fileCount : 0);
            const bool whole = result.seconds > 0 && result.saved == fileCount &&
                               result.historyLines == expectedLines;
            complete = complete && whole;
            std::printf("  run %d  REMEMBER %-3s %8.3f s  %5lld saved  down.txt %lld lines%s\n",
                        run, remember ? "on" : "off", result.seconds,
                        static_cast<long long>(result.saved),
                        static_cast<long long>(result.historyLines), whole ? "" : "  INCOMPLETE");
            (remember ? on : off).push_back(result.seconds);
        }
    }
    const double medianOff = bench::Median(off);
    const double medianOn = bench::Median(on);
    std::printf("\n%-14s %10s\n", "REMEMBER", "median s");
    std::printf("%-14s %10.3f\n", "off", medianOff);
    std::printf("%-14s %10.3f\n", "on", medianOn);
    std::printf("on / off       %10.3f\n", medianOn / medianOff);
    return complete ? 0 : 1;
}
