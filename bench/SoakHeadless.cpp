// A soak of `pikomike --headless`: many scan-and-dispatch cycles of one page on
// loopback, whose file links change at every load (or, with --same-files,
// stay the same), with the schedule's minute shortened to a tick of
// milliseconds. Prints the cycles, the files fetched and saved, the program's
// resident memory, open descriptors and CPU time at the start of the first
// measured cycle and after the last, their range over all cycles, and the
// wall time.
//
// The warm-up lets the allocator settle first. The activity log is kept in
// memory up to [LOG] MAX (100,000 characters) and then emptied, so the
// resident memory rises and falls by up to a few hundred KiB with it.
//
// There is no peer run beside it: wget and aria2c have no schedule to soak,
// each of their runs is a fresh process.
//
//   bench_soak_headless [--cycles 500] [--files 3] [--tick-ms 100]
//                       [--warm-up 50] [--bytes 20000] [--same-files]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "HeadlessSoak.h"
#include "ToolRuns.h"

namespace {

// The descriptor kinds that one sample has more of than the other, as
// "+kind" and "-kind".
QStringList KindChanges(const QStringList& before, const QStringList& after) {
    QStringList changes;
    QStringList left = before;
    for (const QString& kind : after) {
        if (!left.removeOne(kind)) {
            changes.append("+" + kind);
        }
    }
    for (const QString& kind : left) {
        changes.append("-" + kind);
    }
    return changes;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption cycles("cycles", "cycles measured after the warm-up", "N", "500");
    const QCommandLineOption files("files", "files listed per cycle", "N", "3");
    const QCommandLineOption tick("tick-ms", "the schedule's tick", "MS", "100");
    const QCommandLineOption warmUp("warm-up", "cycles before the first sample", "N", "50");
    const QCommandLineOption bytes("bytes", "bytes per file", "N", "20000");
    const QCommandLineOption sameFiles("same-files", "list the same files in every cycle");
    parser.addOptions({cycles, files, tick, warmUp, bytes, sameFiles});
    parser.addHelpOption();
    parser.process(app);
    const auto number = [&parser](const QCommandLineOption& option) {
        return std::max(1, parser.value(option).toInt());
    };

    QTemporaryDir folder(bench::WorkFolderTemplate("pikomike-soak"));
    HeadlessSoak::Options options;
    options.program = PIKOMIKE_EXECUTABLE;
    options.folder = folder.path();
    options.cycles = number(cycles);
    options.filesPerCycle = number(files);
    options.tickMs = number(tick);
    options.warmUpCycles = number(warmUp);
    options.fileBytes = number(bytes);
    options.newFilesEveryCycle = !parser.isSet(sameFiles);

    std::printf(
        "Soak of pikomike --headless: %d cycles after %d of warm-up, %d files of %d bytes per "
        "cycle (%s), a tick of %d ms, kept-alive connections\n",
        options.cycles, options.warmUpCycles, options.filesPerCycle, options.fileBytes,
        options.newFilesEveryCycle ? "new names every cycle" : "the same names every cycle",
        options.tickMs);
    std::fflush(stdout);
    const HeadlessSoak::Result result = HeadlessSoak::Run(options);
    if (result.samples.size() < 2) {
        std::printf("no cycle was measured\n%s\n", qPrintable(result.errors));
        return 1;
    }

    const auto& samples = result.samples;
    const HeadlessSoak::Sample& first = samples.front();
    const HeadlessSoak::Sample& last = samples.back();
    const int measured = last.cycle - first.cycle;
    const int expectedFiles = (last.cycle - 1) * options.filesPerCycle;
    const int distinctFiles = options.newFilesEveryCycle ? expectedFiles : options.filesPerCycle;
    const QStringList wrong = HeadlessSoak::MissingOrWrongFiles(options);
    const auto [fewestFds, mostFds] = std::minmax_element(
        samples.begin(), samples.end(),
        [](const auto& a, const auto& b) { return a.descriptors < b.descriptors; });
    const auto [leastRss, mostRss] = std::minmax_element(
        samples.begin(), samples.end(),
        [](const auto& a, const auto& b) { return a.residentKiB < b.residentKiB; });
    const auto overlapping = std::count_if(samples.begin(), samples.end(),
                                           [](const auto& s) { return !s.earlierCyclesDone; });

    std::printf("cycles measured     %d (cycles %d to %d)%s\n", measured, first.cycle,
                last.cycle - 1, result.allCyclesCame ? "" : ", ENDED BY THE TIME LIMIT");
    std::printf("pages loaded        %d (the start pass and every tick)\n", result.pageLoads);
    std::printf("files downloaded    %d fetched of %d listed; %d of %d distinct saved whole\n",
                result.filesServed, expectedFiles, distinctFiles - int(wrong.size()),
                distinctFiles);
    std::printf("log records ok      %lld\n", result.output.count(QStringLiteral("ok\tok\t")));
    std::printf("resident memory     start %lld KiB, end %lld KiB (%+lld), range %lld to %lld\n",
                first.residentKiB, last.residentKiB, last.residentKiB - first.residentKiB,
                leastRss->residentKiB, mostRss->residentKiB);
    std::printf("  of it anonymous   start %lld KiB, end %lld KiB (%+lld)\n", first.anonymousKiB,
                last.anonymousKiB, last.anonymousKiB - first.anonymousKiB);
    std::printf("open descriptors    start %d, end %d (%+d), range %d to %d\n", first.descriptors,
                last.descriptors, last.descriptors - first.descriptors, fewestFds->descriptors,
                mostFds->descriptors);
    const QStringList changes = KindChanges(first.descriptorKinds, last.descriptorKinds);
    if (!changes.isEmpty()) {
        std::printf("descriptors changed %s\n", qPrintable(changes.join(", ")));
    }
    std::printf("overlapping cycles  %lld (a page asked for before the earlier files)\n",
                static_cast<long long>(overlapping));
    std::printf("wall time           %.2f s measured (%.1f ms per cycle), %.2f s in all\n",
                result.measuredSeconds, 1000 * result.measuredSeconds / measured,
                result.wholeSeconds);
    std::printf("CPU time            %.2f s over the measured cycles (%.2f ms per cycle)\n",
                last.cpuSeconds - first.cpuSeconds,
                1000 * (last.cpuSeconds - first.cpuSeconds) / measured);
    std::printf("exit status         %d after SIGTERM\n", result.exitCode);
    std::printf("\nat the start of cycle  resident KiB  anonymous KiB  descriptors\n");
    const std::size_t step = std::max<std::size_t>(1, samples.size() / 10);
    for (std::size_t i = 0; i + 1 < samples.size(); i += step) {
        std::printf("%21d  %12lld  %13lld  %11d\n", samples[i].cycle, samples[i].residentKiB,
                    samples[i].anonymousKiB, samples[i].descriptors);
    }
    std::printf("%21d  %12lld  %13lld  %11d\n", last.cycle, last.residentKiB, last.anonymousKiB,
                last.descriptors);
    const bool complete = result.allCyclesCame && wrong.isEmpty() && result.exitCode == 0;
    return complete ? 0 : 1;
}
