// One whole run of the program against a gallery page served by a local web
// server, beside wget, wget2 and aria2c fetching the same files in the same
// run: writes the page and its files (random bytes) into the server's root,
// registers the page in a fresh program folder, runs `pikomike --once` on it,
// then the three peers, checks every file each of them saved against the
// generated ones and prints seconds, the ratio to the fastest run and the
// peak resident memory. bench/run_full_bench.sh starts the server and runs it.
//
//   bench_full_run --work DIR --base http://127.0.0.1:PORT --program PATH
//                  --files COUNT:KIB [--files COUNT:KIB ...] [--title TEXT]
//
// The server serves DIR/site at the base address. Exit status 1 when the
// program did not deliver every file intact, 2 for bad arguments.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ToolRuns.h"
#include "storage/PageList.h"
#include "storage/SettingsFile.h"

namespace {

constexpr char kExtension[] = "jpg";
constexpr char kPageName[] = "gallery";
constexpr int kToolBoundMs = 300 * 1000;

struct FileSet {
    int count;
    int kib;
};

struct Gallery {
    QStringList urls;                    // in page order
    QHash<QString, QByteArray> sha256s;  // by file name
    qint64 bytes = 0;
};

QByteArray Sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The files of every set, the larger ones spread evenly among the others,
// and the page that links them all.
Gallery WriteGallery(const QString& site, const QString& base, const QList<FileSet>& sets) {
    struct File {
        double place;  // where in the page, from 0 to 1
        QString name;
        int kib;
    };
    std::vector<File> files;
    for (const FileSet& set : sets) {
        for (int i = 0; i < set.count; ++i) {
            const QString name =
                QStringLiteral("p%1k-%2.%3").arg(set.kib).arg(i, 4, 10, QChar('0')).arg(kExtension);
            files.push_back({(i + 0.5) / set.count, name, set.kib});
        }
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const File& a, const File& b) { return a.place < b.place; });

    Gallery gallery;
    QDir().mkpath(site + "/files");
    QByteArray page = "<html><head><title>bench gallery</title></head><body>\n";
    QByteArray bytes;
    for (const File& file : files) {
        bytes.resize(qsizetype(file.kib) * 1024);
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()),
                                              bytes.size() / 4);
        QFile written(site + "/files/" + file.name);
        if (!written.open(QIODevice::WriteOnly) || written.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(written.fileName()));
            std::exit(1);
        }
        gallery.sha256s.insert(file.name, Sha256(bytes));
        gallery.bytes += bytes.size();
        gallery.urls.append(base + "/files/" + file.name);
        page += "<a href=\"files/" + file.name.toUtf8() + "\">" + file.name.toUtf8() + "</a>\n";
    }
    QFile pageFile(site + "/gallery.html");
    if (!pageFile.open(QIODevice::WriteOnly) || pageFile.write(page + "</body></html>\n") < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(pageFile.fileName()));
        std::exit(1);
    }
    return gallery;
}

// A fresh program folder with the page registered, every file of it saved
// into "got/" beside the settings.
void RegisterPage(const QString& folder, const QString& pageAddress) {
    QDir().mkpath(folder);
    const storage::SettingsFile settings(folder, "pikomike");
    const bool written = settings.WriteIni("CONF", "TIMEOUT", "60") &&
                         settings.WriteIni("CONF", "EXT", kExtension) &&
                         settings.WriteIni("CONNECTION", "NUM", "16") &&
                         settings.WriteIni("Default", "SavePath", "%App%\\got\\") &&
                         settings.WriteIni(kPageName, "URL", pageAddress) &&
                         settings.WriteIni(kPageName, "INTERVAL", "60");
    storage::PageList pages(folder);
    pages.AccessPageList({}, {}, "NEW", kPageName);
    if (!written || pages.AccessPageList({}, {}, "GET", {}).split("\r\n", Qt::SkipEmptyParts) !=
                        QStringList{kPageName}) {
        std::fprintf(stderr, "cannot register the page in %s\n", qPrintable(folder));
        std::exit(1);
    }
}

QString FirstNames(QStringList names) {
    names.sort();
    const QString shown = names.mid(0, 3).join(", ");
    return names.size() > 3 ? shown + ", ..." : shown;
}

// What is missing, corrupt or left over in `folder`, as a note; empty when
// every file arrived intact and nothing else is there.
QString CheckFolder(const QString& folder, const Gallery& gallery) {
    QStringList missing;
    QStringList corrupt;
    for (auto it = gallery.sha256s.begin(); it != gallery.sha256s.end(); ++it) {
        QFile file(folder + "/" + it.key());
        if (!file.open(QIODevice::ReadOnly)) {
            missing.append(it.key());
        } else if (Sha256(file.readAll()) != it.value()) {
            corrupt.append(it.key());
        }
    }
    QStringList extra;
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        if (!gallery.sha256s.contains(name)) {
            extra.append(name);
        }
    }
    QStringList notes;
    if (!missing.isEmpty()) {
        notes << QStringLiteral("%1 missing (%2)").arg(missing.size()).arg(FirstNames(missing));
    }
    if (!corrupt.isEmpty()) {
        notes << QStringLiteral("%1 corrupt (%2)").arg(corrupt.size()).arg(FirstNames(corrupt));
    }
    if (!extra.isEmpty()) {
        notes << QStringLiteral("%1 extra (%2)").arg(extra.size()).arg(FirstNames(extra));
    }
    return notes.join("; ");
}

bench::Run RunChecked(bench::Command command, const Gallery& gallery) {
    QDir().mkpath(command.folder);
    command.measurePeak = true;
    command.timeoutMs = kToolBoundMs;
    bench::Run run = bench::RunTool(command);
    if (run.seconds >= 0) {
        const QString check = CheckFolder(command.folder, gallery);
        run.note =
            run.note.isEmpty() || check.isEmpty() ? run.note + check : run.note + "; " + check;
    }
    return run;
}

// The program's log records of transfers that did not end in a saved file.
void PrintUnsavedRecords(const QString& logFile) {
    QFile file(logFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    const QRegularExpression saved("^ok\tok\t\\d");
    QStringList unsaved;
    for (const QString& line : QString::fromUtf8(file.readAll()).split("\r\n")) {
        if (line.contains("://") && !saved.match(line).hasMatch()) {
            unsaved.append(line);
        }
    }
    for (const QString& line : unsaved.mid(0, 10)) {
        std::printf("  log: %s\n", qPrintable(line));
    }
    if (unsaved.size() > 10) {
        std::printf("  log: ... %lld such records in all\n",
                    static_cast<long long>(unsaved.size()));
    }
}

QString Describe(const QList<FileSet>& sets) {
    QStringList parts;
    for (const FileSet& set : sets) {
        parts << (set.kib % 1024 == 0
                      ? QStringLiteral("%1 of %2 MiB").arg(set.count).arg(set.kib / 1024)
                      : QStringLiteral("%1 of %2 KiB").arg(set.count).arg(set.kib));
    }
    return parts.join(" + ");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption workOption("work", "work folder; the server serves its site/", "DIR");
    const QCommandLineOption baseOption("base", "the server's address", "URL");
    const QCommandLineOption programOption("program", "the program to run", "PATH");
    const QCommandLineOption filesOption("files", "files of the gallery", "COUNT:KIB");
    const QCommandLineOption titleOption("title", "heading of the table", "TEXT");
    parser.addOptions({workOption, baseOption, programOption, filesOption, titleOption});
    parser.process(app);
    QList<FileSet> sets;
    for (const QString& value : parser.values(filesOption)) {
        const int count = value.section(':', 0, 0).toInt();
        const int kib = value.section(':', 1).toInt();
        if (count > 0 && kib > 0) {
            sets.append({count, kib});
        }
    }
    const QString work = parser.value(workOption);
    const QString base = parser.value(baseOption);
    const QString program = QFileInfo(parser.value(programOption)).absoluteFilePath();
    if (work.isEmpty() || base.isEmpty() || !QFileInfo(program).isExecutable() ||
        sets.size() != parser.values(filesOption).size() || sets.isEmpty()) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }

    const Gallery gallery = WriteGallery(work + "/site", base, sets);
    const QString pageAddress = base + "/gallery.html";
    const QString ours = work + "/pikomike";
    RegisterPage(ours, pageAddress);
    const QString list = bench::WriteUrlList(work, gallery.urls);
    const QStringList recursive{"-r", "-l1", "-nd", "-A", kExtension, "-q"};

    std::vector<bench::Run> runs;
    runs.push_back(RunChecked({.label = "pikomike --once",
                               .program = program,
                               .args = {"--once", "--folder", ours},
                               .folder = ours + "/got",
                               .outputFile = work + "/pikomike.log"},
                              gallery));
    runs.push_back(RunChecked(
        {.label = "wget -r -l1",
         .program = "wget",
         .args = recursive + QStringList{"-e", "robots=off", "-P", work + "/wget", pageAddress},
         .folder = work + "/wget"},
        gallery));
    runs.push_back(RunChecked({.label = "wget2 -r -l1 --max-threads=16",
                               .program = "wget2",
                               .args = recursive + QStringList{"--max-threads=16", "--no-robots",
                                                               "-P", work + "/wget2", pageAddress},
                               .folder = work + "/wget2"},
                              gallery));
    bench::Command aria2c = bench::Aria2c(list, work + "/aria2c");
    aria2c.label = "aria2c -j16 -i list";
    runs.push_back(RunChecked(aria2c, gallery));

    const QString title = parser.value(titleOption);
    bench::PrintRuns(QStringLiteral("\n%1%2 files (%3) behind %4")
                         .arg(title.isEmpty() ? QString() : title + ": ")
                         .arg(gallery.sha256s.size())
                         .arg(Describe(sets))
                         .arg(pageAddress),
                     runs, gallery.bytes);

    const bench::Run& run = runs.front();
    const bool intact = run.seconds >= 0 && run.note.isEmpty();
    if (!intact) {
        std::printf("  the program's files: %s\n", qPrintable(run.note));
        PrintUnsavedRecords(work + "/pikomike.log");
    }
    std::fflush(stdout);
    return intact ? 0 : 1;
}
