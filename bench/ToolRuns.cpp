/*
 * Runs outside download tools as child processes, times them and prints their figures as a table.
 * RunTool turns a Command into a Run: the time comes from a clock around the process, the bytes
 * from what lies in the command's folder afterwards, and a failure goes into the note.
 * FastestComplete picks the base for the table's ratios from those three fields, so a run with a
 * note still gets its row but is never the base. RunPeers gives each tool a folder of its own, as
 * one tool's files would otherwise count for the other.
 */
#include "ToolRuns.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

constexpr char kTimeProgram[] = "/usr/bin/time";

// The last line that /usr/bin/time -f %M wrote: the peak in KiB.
qint64 ReadPeakKiB(QFile& file) {
    // The time program fills the file by its name, so this handle reads from the start. After a
    // failed command GNU time puts a message line before the figure, hence the last line: "20480"
    // there gives 20480, and text that is no number gives -1.
    file.seek(0);
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    bool ok = false;
    const qint64 kib = lines.last().trimmed().toLongLong(&ok);
    return ok ? kib : -1;
}

}  // namespace

// The result points into `runs`, so it is valid only while that vector lives unchanged. Of two
// equal times the earlier run wins.
const Run* FastestComplete(const std::vector<Run>& runs, qint64 expectedBytes) {
    const Run* fastest = nullptr;
    for (const Run& run : runs) {
        if (run.seconds > 0 && run.bytes == expectedBytes && run.note.isEmpty() &&
            (!fastest || run.seconds < fastest->seconds)) {
            fastest = &run;
        }
    }
    return fastest;
}

QString PeakMiB(const Run& run) {
    return run.peakKiB >= 0 ? QString::number(run.peakKiB / 1024.0, 'f', 1) : "-";
}

QString WorkFolderTemplate(const QString& name) {
    const QString base = QDir("/dev/shm").exists() ? "/dev/shm" : QDir::tempPath();
    return base + "/" + name + "-XXXXXX";
}

QString WriteUrlList(const QString& folder, const QStringList& urls) {
    QFile list(folder + "/urls.txt");
    if (list.open(QIODevice::WriteOnly)) {
        list.write((urls.join('\n') + '\n').toUtf8());
    }
    return list.fileName();
}

// Counts only files directly in the folder; those in subfolders add nothing.
qint64 FolderBytes(const QString& folder) {
    qint64 total = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
        total += info.size();
    }
    return total;
}

// A tool that is missing or does not start comes back with -1 seconds, which PrintRuns shows as
// dashes.
Run RunTool(const Command& command) {
    const QString path = QStandardPaths::findExecutable(command.program);
    if (path.isEmpty()) {
        return {command.label, -1, 0, "not installed (the bench/run_*.sh scripts install it)"};
    }
    if (command.measurePeak && !QFile::exists(kTimeProgram)) {
        return {command.label, -1, 0, "no /usr/bin/time (bench/run_full_bench.sh installs it)"};
    }
    QTemporaryFile peakFile;
    QString program = path;
    QStringList args = command.args;
    if (command.measurePeak) {
        // The temporary file has no name until it is opened, and the arguments below need that
        // name.
        peakFile.open();
        args = QStringList{"-f", "%M", "-o", peakFile.fileName(), path} + args;
        program = kTimeProgram;
    }
    QProcess process;
    if (command.outputFile.isEmpty()) {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    } else {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(command.outputFile);
    }
    // Its own process group, so a bound kills the tool under /usr/bin/time too.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    QElapsedTimer timer;
    timer.start();
    process.start(program, args);
    if (!process.waitForStarted(-1)) {
        return {command.label, -1, 0, "could not start: " + process.errorString()};
    }
    // waitForFinished also returns false for a process that has already ended, so the state
    // decides whether there is anything to kill. The negative id in the kill below addresses the
    // whole process group made by setpgid.
    if (!process.waitForFinished(command.timeoutMs) && process.state() != QProcess::NotRunning) {
        ::kill(-pid_t(process.processId()), SIGKILL);
        process.waitForFinished(-1);
        return {command.label, timer.nsecsElapsed() / 1e9, FolderBytes(command.folder),
                QStringLiteral("killed after %1 s").arg(command.timeoutMs / 1000)};
    }
    // The fields are set in order, so the clock is read before the folder is walked and that walk
    // is not timed.
    Run run{.tool = command.label,
            .seconds = timer.nsecsElapsed() / 1e9,
            .bytes = FolderBytes(command.folder)};
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        run.note = QStringLiteral("exit code %1").arg(process.exitCode());
    }
    if (command.measurePeak) {
        run.peakKiB = ReadPeakKiB(peakFile);
    }
    return run;
}

Command Aria2c(const QString& listFile, const QString& folder) {
    return {.label = "aria2c",
            .program = "aria2c",
            .args = {"-j16", "-x1", "-i", listFile, "-d", folder, "--allow-overwrite=true",
                     "--auto-file-renaming=false", "--file-allocation=none",
                     "--console-log-level=error", "--summary-interval=0", "--quiet=true"},
            .folder = folder};
}

std::vector<Run> RunPeers(const QString& listFile, const QString& work) {
    const QString aria = work + "/aria2c";
    const QString wget = work + "/wget2";
    QDir().mkpath(aria);
    QDir().mkpath(wget);
    return {
        RunTool(Aria2c(listFile, aria)),
        RunTool({.label = "wget2",
                 .program = "wget2",
                 .args = {"--max-threads=16", "-q", "-i", listFile, "-P", wget, "--no-robots"},
                 .folder = wget}),
    };
}

void PrintRuns(const QString& title, const std::vector<Run>& runs, qint64 expectedBytes) {
    const Run* fastest = FastestComplete(runs, expectedBytes);
    const bool peaks =
        std::any_of(runs.begin(), runs.end(), [](const Run& run) { return run.peakKiB >= 0; });
    // Gives a blank and a 14-wide field, or nothing at all, so that an optional column vanishes
    // from the heading and the rows alike.
    const auto cell = [](bool shown, const QString& text) {
        return shown ? QStringLiteral(" %1").arg(text, 14) : QString();
    };
    std::printf("%s\n", qPrintable(title));
    std::printf("%-28s %10s%s %10s %14s%s  %s\n", "tool", "seconds",
                qPrintable(cell(fastest, "x fastest")), "MB/s", "bytes",
                qPrintable(cell(peaks, "peak MiB")), "note");
    for (const Run& run : runs) {
        const QString peak = PeakMiB(run);
        if (run.seconds < 0) {
            std::printf("%-28s %10s%s %10s %14s%s  %s\n", qPrintable(run.tool), "-",
                        qPrintable(cell(fastest, "-")), "-", "-", qPrintable(cell(peaks, peak)),
                        qPrintable(run.note));
            continue;
        }
        QString note = run.note;
        if (run.bytes != expectedBytes) {
            note += QStringLiteral(" (expected %1 bytes)").arg(expectedBytes);
        }
        const QString ratio =
            fastest ? QString::number(run.seconds / fastest->seconds, 'f', 2) : QString();
        std::printf("%-28s %10.3f%s %10.1f %14lld%s  %s\n", qPrintable(run.tool), run.seconds,
                    qPrintable(cell(fastest, ratio)), run.bytes / 1e6 / run.seconds,
                    static_cast<long long>(run.bytes), qPrintable(cell(peaks, peak)),
                    qPrintable(note.trimmed()));
    }
    std::fflush(stdout);
}

// Works on a copy, so the caller's order survives the sort. {3, 1, 2} gives 2, and {4, 1, 3, 2}
// gives (2 + 3) / 2 = 2.5.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench
