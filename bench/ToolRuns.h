#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// What the transfer benchmarks share: a work folder, the address list, the
// peer tools run on the same addresses, and the table of figures.
namespace bench {

struct Run {
    QString tool;
    double seconds = -1;  // < 0: not run
    qint64 bytes = 0;
    QString note{};
    qint64 peakKiB = -1;  // peak resident memory; < 0: not measured
};

// One tool run: `program` is found on PATH or given as a path; the run's
// bytes are those in `folder` afterwards.
struct Command {
    QString label;
    QString program;
    QStringList args;
    QString folder;
    QString outputFile{};      // standard output and error go here; empty: dropped
    bool measurePeak = false;  // through /usr/bin/time -f %M
    int timeoutMs = -1;        // killed after this long; -1: no bound
};

// A QTemporaryDir template in memory where possible, so the figures show the
// transfers rather than the disk's mood.
QString WorkFolderTemplate(const QString& name);

// The addresses one per line, as the peer tools read them; the file's path.
QString WriteUrlList(const QString& folder, const QStringList& urls);

qint64 FolderBytes(const QString& folder);

// Runs the command and times it, from start to exit.
Run RunTool(const Command& command);

// aria2c -j16 fetching every address of the list into `folder`.
Command Aria2c(const QString& listFile, const QString& folder);

// aria2c -j16 and wget2 --max-threads=16 fetching every address of the list
// into their own folders under `work`.
std::vector<Run> RunPeers(const QString& listFile, const QString& work);

// The fastest run that delivered all of `expectedBytes` with nothing noted,
// if any.
const Run* FastestComplete(const std::vector<Run>& runs, qint64 expectedBytes);

// The run's peak memory in MiB with one decimal, "-" when not measured.
QString PeakMiB(const Run& run);

// `title`, then one line per run: seconds, MB/s, bytes and a note (which also
// says when a run delivered other than `expectedBytes`). Each time is also
// shown as a multiple of the fastest complete run's (all of `expectedBytes`,
// nothing noted); when some peak memory was measured, that too.
void PrintRuns(const QString& title, const std::vector<Run>& runs, qint64 expectedBytes);

// The median of `values` (not empty).
double Median(std::vector<double> values);

}  // namespace bench
