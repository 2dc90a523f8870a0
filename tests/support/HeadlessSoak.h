#pragma once

// A soak of `pikomike --headless` with a shortened schedule: one registered
// page on a local server, scanned at every tick, whose file links change at
// every load, so that every cycle really downloads. (A page that lists the
// same files every time is downloaded again all the same, as the program
// never writes the history; that case can be soaked too.) While the server
// holds the answer to a cycle's page, it reads the program's resident memory
// and counts its open descriptors: the program then stands at the same point
// in every cycle (the earlier cycle's dispatch run over, this cycle's page
// load in flight), so two samples compare like with like.

#include <dirent.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "PikomikeProcess.h"
#include "TestHttpServer.h"
#include "storage/PageList.h"
#include "storage/SettingsFile.h"

class HeadlessSoak {
  public:
    struct Options {
        QString program;        // the pikomike executable
        QString folder;         // an existing empty folder: settings, page list, downloads
        int warmUpCycles = 10;  // at least 1: the program's id is known from the second on
        int cycles = 500;       // measured after the warm-up
        int filesPerCycle = 3;
        int fileBytes = 20000;
        int tickMs = 100;
        // False: every cycle's page lists the same files.
        bool newFilesEveryCycle = true;
        // False: the server answers every request with "Connection: close", so
        // no connection outlives its transfer and the descriptor count at a
        // sample is exact.
        bool keepAlive = true;
    };

    // The program at the start of one cycle (cycle 1 is the start pass).
    struct Sample {
        int cycle = 0;
        int descriptors = -1;
        qint64 residentKiB = -1;
        qint64 anonymousKiB = -1;  // of that, the heap and stacks (not mapped files)
        double cpuSeconds = -1;    // user and system time used so far
        // Every file of the earlier cycles had been fetched when this cycle's
        // page was asked for: the cycles did not overlap.
        bool earlierCyclesDone = false;
        // What each descriptor is, sorted; socket and pipe numbers left out.
        QStringList descriptorKinds;
    };

    struct Result {
        // Cycles warm-up + 1 to warm-up + cycles + 1: the first and the last
        // enclose exactly the measured cycles.
        std::vector<Sample> samples;
        int pageLoads = 0;
        int filesServed = 0;
        double measuredSeconds = 0;  // from the first sample to the last
        double wholeSeconds = 0;     // from the program's start to its exit
        bool allCyclesCame = false;  // false: the run was ended by the time limit
        int exitCode = -1;
        QString output;  // the activity log as printed
        QString errors;
    };

    // The name under which a cycle's page lists its file `index` (1-based).
    static std::string FileName(const Options& options, int cycle, int index) {
        char name[32];
        std::snprintf(name, sizeof name, "c%04d_%d.jpg", options.newFilesEveryCycle ? cycle : 0,
                      index);
        return name;
    }

    // The body served for `name`: its name over and over, `bytes` long.
    static QByteArray FileBody(const std::string& name, int bytes) {
        QByteArray body;
        body.reserve(bytes);
        while (body.size() < bytes) {
            body.append(name.data(), qsizetype(name.size()));
            body.append('\n');
        }
        body.truncate(bytes);
        return body;
    }

    // Registers the page in the folder, runs the program until the sample of
    // the cycle after the last measured one, then ends it with SIGTERM.
    static Result Run(const Options& options) {
        HeadlessSoak soak(options);
        return soak.RunProgram();
    }

    // The saved files of every cycle that came before the last sample, each
    // checked against the body served; the names missing or wrong.
    static QStringList MissingOrWrongFiles(const Options& options) {
        QStringList wrong;
        const int cycles = options.newFilesEveryCycle ? options.warmUpCycles + options.cycles : 1;
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            for (int index = 1; index <= options.filesPerCycle; ++index) {
                const std::string name = FileName(options, cycle, index);
                QFile file(QDir(options.folder).filePath("saved/" + QString::fromStdString(name)));
                if (!file.open(QIODevice::ReadOnly) ||
                    file.readAll() != FileBody(name, options.fileBytes)) {
                    wrong.append(QString::fromStdString(name));
                }
            }
        }
        return wrong;
    }

  private:
    explicit HeadlessSoak(const Options& options) : options_(options) {}

    int LastCycle() const { return options_.warmUpCycles + options_.cycles + 1; }

    Result RunProgram() {
        Serve();
        Register();
        QProcess process;
        process.setProgram(options_.program);
        process.setArguments({"--headless", "--folder", options_.folder});
        process.setStandardOutputFile(QDir(options_.folder).filePath("stdout.txt"));
        process.setStandardErrorFile(QDir(options_.folder).filePath("stderr.txt"));
        QProcessEnvironment environment = EnvironmentWithoutDisplay();
        environment.insert("PIKOMIKE_TEST_TICK_MS", QString::number(options_.tickMs));
        process.setProcessEnvironment(environment);

        QElapsedTimer whole;
        whole.start();
        process.start();
        if (!process.waitForStarted()) {
            result_.errors = process.errorString();
            return result_;
        }
        pid_ = process.processId();
        {
            // Each cycle takes a tick and its transfers; a second more each is plenty.
            const auto limit = std::chrono::milliseconds(LastCycle() * (options_.tickMs + 1000));
            std::unique_lock lock(mutex_);
            result_.allCyclesCame = ended_.wait_for(lock, limit, [this] { return lastSeen_; });
        }
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
        }
        server_.Stop();
        result_.wholeSeconds = double(whole.nsecsElapsed()) / 1e9;
        result_.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result_.filesServed = filesServed_;
        result_.output = ReadText("stdout.txt");
        result_.errors += ReadText("stderr.txt");
        return result_;
    }

    void Serve() {
        // Kept alive for up to 100 requests, as common servers do.
        server_.Server().set_keep_alive_max_count(options_.keepAlive ? 100 : 1);
        server_.Server().Get("/watch.html",
                             [this](const httplib::Request&, httplib::Response& response) {
                                 response.set_content(OnPageLoad(), "text/html");
                             });
        server_.Server().Get(R"(/files/(c\d+_\d+\.jpg))", [this](const httplib::Request& request,
                                                                 httplib::Response& response) {
            ++filesServed_;
            const QByteArray body = FileBody(request.matches[1], options_.fileBytes);
            response.set_content(body.constData(), std::size_t(body.size()),
                                 "application/octet-stream");
        });
        server_.Start();
    }

    void Register() const {
        const storage::SettingsFile settings(options_.folder, "pikomike");
        const storage::PageList pages(options_.folder);
        pages.AccessPageList({}, {}, "NEW", "Watched");
        settings.WriteIni("Watched", "URL", server_.Url("/watch.html"));
        settings.WriteIni("Watched", "INTERVAL", "1");
        settings.WriteIni("CONF", "TIMEOUT", "10");
        settings.WriteIni("Default", "SavePath", "%App%\\saved\\");
    }

    // One cycle's page; past the last measured cycle a page without files.
    std::string OnPageLoad() {
        std::lock_guard lock(mutex_);
        const int cycle = ++result_.pageLoads;
        if (cycle > options_.warmUpCycles && cycle <= LastCycle()) {
            if (result_.samples.empty()) {
                measured_.start();
            }
            result_.samples.push_back(Take(cycle));
            if (cycle == LastCycle()) {
                result_.measuredSeconds = double(measured_.nsecsElapsed()) / 1e9;
                lastSeen_ = true;
                ended_.notify_all();
            }
        }
        std::string page = "<html><body>\n";
        if (cycle < LastCycle()) {
            for (int index = 1; index <= options_.filesPerCycle; ++index) {
                const std::string name = FileName(options_, cycle, index);
                page += "<a href=\"files/" + name + "\">" + name + "</a>\n";
            }
        }
        return page + "</body></html>\n";
    }

    Sample Take(int cycle) const {
        Sample sample;
        sample.cycle = cycle;
        sample.earlierCyclesDone = filesServed_ == (cycle - 1) * options_.filesPerCycle;
        const QString proc = "/proc/" + QString::number(pid_.load());
        QFile status(proc + "/status");
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                const qint64 kib =
                    line.mid(line.indexOf(':') + 1).trimmed().split(' ')[0].toLongLong();
                if (line.startsWith("VmRSS:")) {
                    sample.residentKiB = kib;
                } else if (line.startsWith("RssAnon:")) {
                    sample.anonymousKiB = kib;
                }
            }
        }
        QFile stat(proc + "/stat");
        if (stat.open(QIODevice::ReadOnly)) {
            // After the command's closing parenthesis: state, then utime and
            // stime as the 12th and 13th fields, in clock ticks.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 12) {
                sample.cpuSeconds = double(fields[11].toLongLong() + fields[12].toLongLong()) /
                                    double(::sysconf(_SC_CLK_TCK));
            }
        }
        const QByteArray fdFolder = QFile::encodeName(proc + "/fd");
        if (DIR* dir = ::opendir(fdFolder.constData())) {
            sample.descriptors = 0;
            while (const dirent* entry = ::readdir(dir)) {
                if (entry->d_name[0] == '.') {
                    continue;
                }
                ++sample.descriptors;
                sample.descriptorKinds.append(Kind(fdFolder + '/' + entry->d_name));
            }
            ::closedir(dir);
        }
        sample.descriptorKinds.sort();
        return sample;
    }

    // "socket", "pipe", "anon_inode:[eventfd]", a file's path.
    static QString Kind(const QByteArray& link) {
        char target[4096];
        const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
        if (length < 0) {
            return QStringLiteral("?");
        }
        const QString text = QString::fromLocal8Bit(target, length);
        for (const char* numbered : {"socket:", "pipe:"}) {
            if (text.startsWith(QLatin1String(numbered))) {
                return text.section(':', 0, 0);
            }
        }
        return text;
    }

    QString ReadText(const QString& name) const {
        QFile file(QDir(options_.folder).filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    const Options options_;
    TestHttpServer server_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool lastSeen_ = false;
    std::atomic<qint64> pid_ = 0;
    std::atomic<int> filesServed_ = 0;
    QElapsedTimer measured_;
    Result result_;
};
