// Whole runs of the program against gallery pages served by a local web
// server, beside wget, wget2 and aria2c fetching the same files in the same
// run. It writes the pages and their files (random bytes, or sparse files of
// zeros) into the server's root, registers the pages in a fresh program
// folder, runs `pikomike --once` on it, then the chosen peers, compares every
// file each of them saved with the served one (chunk by chunk, so big files
// need not fit in memory), deletes it once checked and prints seconds, the
// ratio to the fastest run and the peak resident memory.
//
// Two more shapes of a run:
// - with --pages: the files sets make up each of many pages, and the program
//   runs once per page count given, each page registered on its own; with
//   more than one count it prints the time per file of each and the ratio of
//   the largest count's to the smallest's, to show how the work grows with
//   the number of pages. Peers (wget and wget2 only) fetch every page
//   recursively from an index page that links them all (-r -l2), and are
//   shown beside the largest count;
// - with --history-lines, a download history file of that many addresses
//   (none of them linked by the page) lies in the program's folder; it prints
//   the program's peak memory beside the history file's size.
//
// Over HTTPS, --ca-file names the PEM file of the authority that signed the
// server's certificate; the program (its [CONNECTION] CAFILE) and each peer
// (its --ca-certificate) trust it for the run. With --delay-ms, the server
// answers every request that long after it came, and the pages' run shows
// the floor of 16 requests at a time beside the tools: as many delays as it
// takes to load the pages 16 at a time, then their files 16 at a time.
//
// bench/run_full_bench.sh starts the server and runs each row through this.
//
//   bench_full_run --work DIR --base http[s]://127.0.0.1:PORT --program PATH
//                  --files COUNT:KIB [--files ...] [--zeros COUNT:KIB ...]
//                  [--peers wget,wget2,aria2c] [--pages N ...]
//                  [--history-lines N] [--max-bytes N] [--bound SECONDS]
//                  [--ca-file PEM] [--delay-ms N]
//                  [--title TEXT] [--row NAME --summary FILE]
//
// The server serves DIR/site at the base address. With --summary, one line
// per program run is appended to FILE, tab-separated: row, title, the
// program's seconds, the fastest complete peer (or the floor, with
// --delay-ms) and its seconds, the ratio of the two, the program's peak MiB
// and a note. Exit status 1 when the program did not deliver every file
// intact, 2 for bad arguments.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "SiteFiles.h"
#include "ToolRuns.h"
#include "storage/PageList.h"
#include "storage/SettingsFile.h"

namespace {

constexpr char kExtension[] = "jpg";
constexpr char kAllPeers[] = "wget,wget2,aria2c";
constexpr int kSlots = 16;

struct Options {
    QString work;
    QString base;
    QString program;
    QString title;
    QString row;
    QString summaryFile;
    QList<bench::FileSet> sets{};
    QStringList peers;
    QList<int> pageCounts{};  // empty: one gallery page
    qint64 historyLines = 0;
    QString maxBytes;  // empty: the program's default
    int boundMs = 300 * 1000;
    QString caFile;   // empty: plain HTTP
    int delayMs = 0;  // the server's delay before each answer
};

struct Page {
    QString name;  // as registered
    QString address;
};

// A fresh program folder with every page registered, every file of them
// saved into "got/" beside the settings.
void RegisterPages(const QString& folder, const QList<Page>& pages, const Options& options) {
    QDir().mkpath(folder);
    const storage::SettingsFile settings(folder, "pikomike");
    bool written = settings.WriteIni("CONF", "TIMEOUT", "60") &&
                   settings.WriteIni("CONF", "EXT", kExtension) &&
                   settings.WriteIni("CONNECTION", "NUM", "16") &&
                   settings.WriteIni("Default", "SavePath", "%App%\\got\\");
    if (!options.maxBytes.isEmpty()) {
        written = written && settings.WriteIni("CONNECTION", "MAXBYTES", options.maxBytes);
    }
    if (!options.caFile.isEmpty()) {
        written = written && settings.WriteIni("CONNECTION", "CAFILE", options.caFile);
    }
    const storage::PageList list(folder);
    QStringList names;
    for (const Page& page : pages) {
        written = written && settings.WriteIni(page.name, "URL", page.address) &&
                  settings.WriteIni(page.name, "INTERVAL", "60");
        list.AccessPageList({}, {}, "NEW", page.name);
        names.append(page.name);
    }
    if (!written ||
        list.AccessPageList({}, {}, "GET", {}).split("\r\n", Qt::SkipEmptyParts) != names) {
        std::fprintf(stderr, "cannot register the pages in %s\n", qPrintable(folder));
        std::exit(1);
    }
}

// A download history of `lines` quoted addresses in a folder of the server
// that no page links, so that every one is compared and none matches. Written
// in parts; its size in bytes.
qint64 WriteHistory(const QString& folder, const QString& base, qint64 lines) {
    QFile file(folder + "/down.txt");
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
    const QByteArray prefix = "\"" + base.toUtf8() + "/archive/a";
    QByteArray part;
    for (qint64 line = 0; line < lines; ++line) {
        part += prefix + QByteArray::number(line / 1000).rightJustified(4, '0') + "/photo-" +
                QByteArray::number(line).rightJustified(7, '0') + ".jpg\"\r\n";
        if (part.size() > (1 << 20) || line + 1 == lines) {
            if (file.write(part) != part.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
                std::exit(1);
            }
            part.clear();
        }
    }
    return file.size();
}

// Runs the command, checks what it saved in its folder against `site`, then
// deletes `spent` (that folder or one holding it) to give the memory back.
bench::Run RunChecked(bench::Command command, const bench::SiteFiles& site, const QString& spent,
                      int boundMs) {
    QDir().mkpath(command.folder);
    command.measurePeak = true;
    command.timeoutMs = boundMs;
    bench::Run run = bench::RunTool(command);
    if (run.seconds >= 0) {
        const QString check = bench::CheckCopies(command.folder, site);
        run.note =
            run.note.isEmpty() || check.isEmpty() ? run.note + check : run.note + "; " + check;
    }
    QDir(spent).removeRecursively();
    return run;
}

bench::Run RunProgram(const Options& options, const QString& folder, const QString& logFile,
                      const bench::SiteFiles& site) {
    return RunChecked({.label = "pikomike --once",
                       .program = options.program,
                       .args = {"--once", "--folder", folder},
                       .folder = folder + "/got",
                       .outputFile = logFile},
                      site, folder, options.boundMs);
}

// The peers fetching every file from `startAddress`, recursively to `depth`
// (the start page's links, or their pages' links too); aria2c fetches `urls`,
// when there are some.
std::vector<bench::Run> RunPeers(const Options& options, const QString& startAddress, int depth,
                                 const bench::SiteFiles& site, const QStringList& urls) {
    const QString& work = options.work;
    const QString level = QStringLiteral("-l%1").arg(depth);
    const QStringList recursive{"-r", level, "-nd", "-A", kExtension, "-q"};
    const QStringList trust = options.caFile.isEmpty()
                                  ? QStringList{}
                                  : QStringList{"--ca-certificate=" + options.caFile};
    std::vector<bench::Run> runs;
    if (options.peers.contains("wget")) {
        const QString folder = work + "/wget";
        runs.push_back(RunChecked(
            {.label = "wget -r " + level,
             .program = "wget",
             .args =
                 recursive + trust + QStringList{"-e", "robots=off", "-P", folder, startAddress},
             .folder = folder},
            site, folder, options.boundMs));
    }
    if (options.peers.contains("wget2")) {
        const QString folder = work + "/wget2";
        runs.push_back(RunChecked(
            {.label = QStringLiteral("wget2 -r %1 --max-threads=16").arg(level),
             .program = "wget2",
             .args = recursive + trust +
                     QStringList{"--max-threads=16", "--no-robots", "-P", folder, startAddress},
             .folder = folder},
            site, folder, options.boundMs));
    }
    if (options.peers.contains("aria2c") && !urls.isEmpty()) {
        const QString folder = work + "/aria2c";
        bench::Command aria2c = bench::Aria2c(bench::WriteUrlList(work, urls), folder);
        aria2c.label = "aria2c -j16 -i list";
        aria2c.args += trust;
        runs.push_back(RunChecked(aria2c, site, folder, options.boundMs));
    }
    return runs;
}

// The time below which no tool can load `pages` pages and then their `files`
// files, `kSlots` requests at a time, when each answer comes `delayMs` after
// its request; labelled with the count of answers it waits for.
bench::Run DelayFloor(int pages, qsizetype files, int delayMs, qint64 bytes) {
    const auto rounds = [](qsizetype requests) {
        return qsizetype(std::ceil(double(requests) / kSlots));
    };
    const qsizetype answers = rounds(pages) + rounds(files);
    return {
        .tool = QStringLiteral("%1-way floor (%2 x %3 ms)").arg(kSlots).arg(answers).arg(delayMs),
        .seconds = answers * delayMs / 1000.0,
        .bytes = bytes};
}

// The summary's line of one program run; its ratio is over `reference` (the
// fastest complete peer, or the floor), when there is one.
void AppendSummary(const Options& options, const QString& title, const bench::Run& program,
                   const bench::Run* reference, const QString& note) {
    if (options.summaryFile.isEmpty()) {
        return;
    }
    const bool timed = program.seconds >= 0;
    const QStringList fields{
        options.row,
        title,
        timed ? QString::number(program.seconds, 'f', 3) : "-",
        reference ? reference->tool : "-",
        reference ? QString::number(reference->seconds, 'f', 3) : "-",
        reference && timed ? QString::number(program.seconds / reference->seconds, 'f', 2) : "-",
        bench::PeakMiB(program),
        note.isEmpty() ? "-" : note,
    };
    QFile file(options.summaryFile);
    if (file.open(QIODevice::Append)) {
        file.write((fields.join('\t').replace('\n', ' ') + '\n').toUtf8());
    }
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

// True when the program's run delivered every file intact; else says why.
bool ReportIntact(const bench::Run& run, const QString& logFile) {
    if (run.seconds >= 0 && run.note.isEmpty()) {
        return true;
    }
    std::printf("  the program's files: %s\n", qPrintable(run.note));
    PrintUnsavedRecords(logFile);
    return false;
}

QString Heading(const Options& options, const QString& text) {
    return QStringLiteral("\n%1%2").arg(options.title.isEmpty() ? QString() : options.title + ": ",
                                        text);
}

QStringList Addresses(const QString& base, const bench::SiteFiles& site) {
    QStringList urls;
    for (const QString& name : site.names) {
        urls.append(base + "/files/" + name);
    }
    return urls;
}

// One gallery page linking every file; the program and the peers fetch it.
int RunGallery(const Options& options) {
    const bench::SiteFiles site =
        bench::WriteSiteFiles(options.work + "/site/files", "p", options.sets);
    bench::WriteLinkPage(options.work + "/site/gallery.html", "files/", site.names);
    const QString pageAddress = options.base + "/gallery.html";
    const QString ours = options.work + "/pikomike";
    const QString logFile = options.work + "/pikomike.log";
    RegisterPages(ours, {{"gallery", pageAddress}}, options);
    const qint64 historyBytes =
        options.historyLines > 0 ? WriteHistory(ours, options.base, options.historyLines) : 0;

    std::vector<bench::Run> runs{RunProgram(options, ours, logFile, site)};
    const std::vector<bench::Run> peers =
        RunPeers(options, pageAddress, 1, site, Addresses(options.base, site));
    runs.insert(runs.end(), peers.begin(), peers.end());

    bench::PrintRuns(Heading(options, QStringLiteral("%1 files (%2) behind %3")
                                          .arg(site.names.size())
                                          .arg(bench::Describe(options.sets))
                                          .arg(pageAddress)),
                     runs, site.bytes);
    const bench::Run& program = runs.front();
    QString note = program.note;
    if (historyBytes > 0) {
        const QString ratio = program.peakKiB >= 0
                                  ? QString::number(program.peakKiB * 1024.0 / historyBytes, 'f', 2)
                                  : QString("-");
        std::printf(
            "  down.txt: %lld lines, %.1f MiB; the program's peak %s MiB, "
            "peak / down.txt %s (goal below 3)\n",
            static_cast<long long>(options.historyLines), historyBytes / 1048576.0,
            qPrintable(bench::PeakMiB(program)), qPrintable(ratio));
        note = QStringLiteral("peak / down.txt %1 (goal < 3)%2")
                   .arg(ratio, program.note.isEmpty() ? QString() : "; " + program.note);
    }
    AppendSummary(options, bench::Describe(options.sets), program,
                  bench::FastestComplete(peers, site.bytes), note);
    const bool intact = ReportIntact(program, logFile);
    std::fflush(stdout);
    return intact ? 0 : 1;
}

// Many pages, each registered on its own and linking the files sets of its
// own; the program runs once per page count, on the first that many pages.
// The peers fetch every page from an index page, beside the largest count,
// with the floor when the server delays its answers.
int RunPages(const Options& options) {
    const int pageCount = *std::max_element(options.pageCounts.begin(), options.pageCounts.end());
    const QString files = options.work + "/site/files";
    QDir().mkpath(options.work + "/site/pages");
    std::vector<bench::SiteFiles> pageFiles;
    QList<Page> pages;
    QStringList pageFileNames;
    for (int i = 0; i < pageCount; ++i) {
        const QString name = QStringLiteral("page%1").arg(i, 4, 10, QChar('0'));
        pageFiles.push_back(bench::WriteSiteFiles(files, name + "-", options.sets));
        bench::WriteLinkPage(options.work + "/site/pages/" + name + ".html", "../files/",
                             pageFiles.back().names);
        pages.append({name, options.base + "/pages/" + name + ".html"});
        pageFileNames.append(name + ".html");
    }
    const QString indexAddress = options.base + "/index.html";
    bench::WriteLinkPage(options.work + "/site/index.html", "pages/", pageFileNames);

    struct Measured {
        int pages;
        qsizetype files;
        bench::Run run;
        std::optional<bench::Run> reference{};  // the summary's ratio is over it
        QString referenceNote{};
    };
    std::vector<Measured> measured;
    bool intact = true;
    for (const int count : options.pageCounts) {
        bench::SiteFiles site{.folder = files};
        for (int i = 0; i < count; ++i) {
            site.names += pageFiles[size_t(i)].names;
            site.bytes += pageFiles[size_t(i)].bytes;
        }
        const QString ours = options.work + QStringLiteral("/pikomike-%1").arg(count);
        const QString logFile = ours + ".log";
        RegisterPages(ours, pages.mid(0, count), options);
        std::vector<bench::Run> runs{RunProgram(options, ours, logFile, site)};
        runs.front().tool = QStringLiteral("pikomike --once, %1 pages").arg(count);
        Measured m{count, site.names.size(), runs.front()};
        if (count == pageCount) {
            const std::vector<bench::Run> peers = RunPeers(options, indexAddress, 2, site, {});
            runs.insert(runs.end(), peers.begin(), peers.end());
            const bench::Run* fastest = bench::FastestComplete(peers, site.bytes);
            if (options.delayMs > 0) {
                m.reference = DelayFloor(count, site.names.size(), options.delayMs, site.bytes);
                runs.push_back(*m.reference);
                m.referenceNote = QStringLiteral("ratio over the floor, not a peer; %1 %2 s")
                                      .arg(fastest ? fastest->tool : "no complete peer")
                                      .arg(fastest ? fastest->seconds : 0, 0, 'f', 3);
            } else if (fastest) {
                m.reference = *fastest;
            }
        }
        bench::PrintRuns(Heading(options, QStringLiteral("%1 registered pages of %2 (%3 files)%4")
                                              .arg(count)
                                              .arg(bench::Describe(options.sets))
                                              .arg(site.names.size())
                                              .arg(runs.size() > 1 ? ", peers from " + indexAddress
                                                                   : QString())),
                         runs, site.bytes);
        if (options.delayMs > 0 && m.reference) {
            std::printf(
                "  floor: every page, then every file, %d requests at a time, each "
                "answered %d ms after it came\n",
                kSlots, options.delayMs);
        }
        intact = ReportIntact(m.run, logFile) && intact;
        measured.push_back(m);
    }

    const auto perFileMs = [](const Measured& m) { return m.run.seconds * 1000 / m.files; };
    const auto [fewest, most] =
        std::minmax_element(measured.begin(), measured.end(),
                            [](const Measured& a, const Measured& b) { return a.pages < b.pages; });
    const QString ratio = QString::number(perFileMs(*most) / perFileMs(*fewest), 'f', 2);
    const bool compared = measured.size() > 1;
    if (compared) {
        std::printf("\n%-12s %8s %10s %12s %10s\n", "pages", "files", "seconds", "ms per file",
                    "peak MiB");
        for (const Measured& m : measured) {
            std::printf("%-12d %8lld %10.3f %12.3f %10s\n", m.pages,
                        static_cast<long long>(m.files), m.run.seconds, perFileMs(m),
                        qPrintable(bench::PeakMiB(m.run)));
        }
        std::printf("time per file, %d pages / %d pages: %s (goal at most 1.33)\n", most->pages,
                    fewest->pages, qPrintable(ratio));
    }
    for (const Measured& m : measured) {
        QStringList notes;
        if (options.delayMs == 0) {  // else the delays make up the time
            notes << QStringLiteral("%1 ms per file").arg(perFileMs(m), 0, 'f', 3);
        }
        if (compared && &m == &*most) {
            notes << QStringLiteral("per file %1 of %2 pages (goal <= 1.33)")
                         .arg(ratio)
                         .arg(fewest->pages);
        }
        notes << m.referenceNote << m.run.note;
        notes.removeAll(QString());
        AppendSummary(
            options,
            QStringLiteral("%1 pages of %2").arg(m.pages).arg(bench::Describe(options.sets)), m.run,
            m.reference ? &*m.reference : nullptr, notes.join("; "));
    }
    std::fflush(stdout);
    return intact ? 0 : 1;
}

// COUNT:KIB, both above 0.
bool ParseSets(const QStringList& values, bool zeros, QList<bench::FileSet>& sets) {
    for (const QString& value : values) {
        const int count = value.section(':', 0, 0).toInt();
        const qint64 kib = value.section(':', 1).toLongLong();
        if (count <= 0 || kib <= 0) {
            return false;
        }
        sets.append({count, kib, zeros});
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption workOption("work", "work folder; the server serves its site/", "DIR");
    const QCommandLineOption baseOption("base", "the server's address", "URL");
    const QCommandLineOption programOption("program", "the program to run", "PATH");
    const QCommandLineOption filesOption("files", "files of random bytes", "COUNT:KIB");
    const QCommandLineOption zerosOption("zeros", "sparse files of zeros", "COUNT:KIB");
    const QCommandLineOption peersOption("peers", "peer tools, or none", "LIST", kAllPeers);
    const QCommandLineOption pagesOption("pages", "pages of the files, each registered", "N");
    const QCommandLineOption historyOption("history-lines", "lines of down.txt", "N");
    const QCommandLineOption maxBytesOption("max-bytes", "the program's body limit", "N");
    const QCommandLineOption boundOption("bound", "seconds each tool may run", "SECONDS", "300");
    const QCommandLineOption titleOption("title", "heading of the table", "TEXT");
    const QCommandLineOption rowOption("row", "name of the row in the summary", "NAME");
    const QCommandLineOption summaryOption("summary", "append summary lines here", "FILE");
    const QCommandLineOption caFileOption("ca-file", "the HTTPS server's authority", "PEM");
    const QCommandLineOption delayOption("delay-ms", "the server's delay before each answer", "N");
    parser.addOptions({workOption, baseOption, programOption, filesOption, zerosOption, peersOption,
                       pagesOption, historyOption, maxBytesOption, boundOption, titleOption,
                       rowOption, summaryOption, caFileOption, delayOption});
    parser.process(app);

    Options options{
        .work = parser.value(workOption),
        .base = parser.value(baseOption),
        .program = QFileInfo(parser.value(programOption)).absoluteFilePath(),
        .title = parser.value(titleOption),
        .row = parser.value(rowOption),
        .summaryFile = parser.value(summaryOption),
        .peers = parser.value(peersOption).split(',', Qt::SkipEmptyParts),
        .historyLines = parser.value(historyOption).toLongLong(),
        .maxBytes = parser.value(maxBytesOption),
        .boundMs = parser.value(boundOption).toInt() * 1000,
        .caFile = parser.isSet(caFileOption)
                      ? QFileInfo(parser.value(caFileOption)).absoluteFilePath()
                      : QString(),
        .delayMs = parser.value(delayOption).toInt(),
    };
    bool valid = ParseSets(parser.values(filesOption), false, options.sets) &&
                 ParseSets(parser.values(zerosOption), true, options.sets);
    for (const QString& value : parser.values(pagesOption)) {
        options.pageCounts.append(value.toInt());
        valid = valid && options.pageCounts.back() > 0;
    }
    for (const QString& peer : options.peers) {
        valid = valid && (peer == "none" || QString(kAllPeers).split(',').contains(peer));
    }
    if (!valid || options.work.isEmpty() || options.base.isEmpty() ||
        !QFileInfo(options.program).isExecutable() || options.sets.isEmpty() ||
        options.boundMs <= 0 || options.delayMs < 0 ||
        (options.delayMs > 0 && options.pageCounts.isEmpty()) ||
        (!options.caFile.isEmpty() && !QFileInfo(options.caFile).isReadable())) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        return 2;
    }
    return options.pageCounts.isEmpty() ? RunGallery(options) : RunPages(options);
}
