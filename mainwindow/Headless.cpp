#include "mainwindow/Headless.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>

#include "mainwindow/InstanceLock.h"
#include "mainwindow/RecordOutput.h"
#include "mainwindow/Session.h"
#include "platform/core/EventLoop.h"
#include "platform/core/LocaleText.h"
#include "platform/core/TerminationSignals.h"
#include "platform/core/UserDialogs.h"
#include "storage/FileHelpers.h"

namespace mainwindow {

namespace {

// One line on standard error.
void PrintError(const QString& text) {
    PrintText(stderr, text + '\n');
    std::fflush(stderr);
}

// Message boxes of a run without windows: the text goes to standard error,
// after the records before it.
class StderrDialogs : public platform::UserDialogs {
  public:
    explicit StderrDialogs(RecordOutput& records) : records_(records) {}
    void ShowMessage(const QString& text) override {
        records_.WriteLines();
        PrintError(text);
    }
    std::optional<QString> ChooseFileToOpen() override { return std::nullopt; }

  private:
    RecordOutput& records_;
};

// For tests and benchmarks only: a whole number of milliseconds above 0 in
// this variable replaces the schedule's minute, so that many ticks pass in a
// short run of --headless (--once keeps no schedule). Unset, the schedule
// ticks once a minute.
constexpr char kTestTickVariable[] = "PIKOMIKE_TEST_TICK_MS";

// For tests only: a whole number of milliseconds above 0 in this variable
// replaces the minute after which, and then once per minute, a long pass
// prints how far it has come.
constexpr char kTestProgressVariable[] = "PIKOMIKE_TEST_PROGRESS_MS";
constexpr int kProgressIntervalMs = 60 * 1000;

// Lets SIGINT and SIGTERM end the program at once: the run in progress ends
// where it stands (what is saved stays, the rest is dropped) and the event
// loop ends.
void EndOnTermination() {
    platform::OnTerminationSignals([] {
        platform::BeginShutdown();
        QCoreApplication::quit();
    });
}

}  // namespace

QString Usage() {
    return QStringLiteral(
        "Usage: pikomike [--folder DIR] [--once | --headless | --help]\n"
        "  (no option)    open the main window\n"
        "  --once         press start once without windows: scan every registered page,\n"
        "                 download what was found, print the activity log, exit\n"

        "  --headless     press start without windows and keep the one-minute schedule\n"
        "                 running until SIGINT or SIGTERM\n"
        "  --folder DIR   keep settings, page list, history and downloads in DIR\n"
        "                 instead of the program's folder\n"
        "  --help         show this text\n"
        "Without windows, each pass (the start, or a minute that scanned pages) ends with\n"
        "one line on standard error: date, time, pages scanned, pages that could not be\n"
        "loaded and their names, files saved, transfers failed, addresses given up:\n"
        "  2026/12/25 10:30:00 ページ:2 読み込めず:1「News」 保存:3 失敗:1 断念:0\n"
        "A pass that takes longer than a minute also tells, once a minute, the pages\n"
        "scanned of those due and the files saved of those queued:\n"
        "  2026/12/25 10:31:00 ページ 2/2　保存 120/480\n"
        "Exit status: 0 after a run, 1 when there is no page list, nothing could start or\n"
        "another running pikomike holds the folder,\n"
        "2 for bad arguments.\n");
}

void PrintText(std::FILE* stream, const QString& text) {
    const QByteArray bytes = platform::ToLocal(text);
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

CommandLine ParseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    const QCommandLineOption once("once");
    const QCommandLineOption headless("headless");
    const QCommandLineOption help("help");
    const QCommandLineOption folder("folder", {}, "DIR");
    parser.addOptions({once, headless, help, folder});
    CommandLine result;
    if (!parser.parse(arguments) || !parser.positionalArguments().isEmpty()) {
        result.mode = CommandLine::Mode::Invalid;
        result.error = parser.errorText().isEmpty() ? QStringLiteral("unexpected argument: ") +
                                                          parser.positionalArguments().join(' ')
                                                    : parser.errorText();
        return result;
    }
    if (parser.isSet(once) && parser.isSet(headless)) {
        result.mode = CommandLine::Mode::Invalid;
        result.error = QStringLiteral("--once and --headless exclude each other");
        return result;
    }
    if (parser.isSet(folder)) {
        result.folder = parser.value(folder);
        if (result.folder.isEmpty() || !QDir(result.folder).exists()) {
            result.mode = CommandLine::Mode::Invalid;
            result.error = QStringLiteral("--folder needs an existing folder: ") + result.folder;
            return result;
        }
        result.folder = QDir(result.folder).absolutePath();
    }
    if (parser.isSet(help)) {
        result.mode = CommandLine::Mode::Help;
    } else if (parser.isSet(once)) {
        result.mode = CommandLine::Mode::Once;
    } else if (parser.isSet(headless)) {
        result.mode = CommandLine::Mode::Headless;
    }
    return result;
}

int RunWithoutWindows(const CommandLine& commandLine, const QString& appFolder,
                      const QString& programName) {
    RecordOutput records(stdout);
    StderrDialogs dialogs(records);
    const InstanceLock lock(appFolder);
    if (lock.Refused()) {
        dialogs.ShowMessage(lock.RefusalText());
        return 1;
    }
    Session session(appFolder, programName, dialogs);
    QObject::connect(&session.Log, &dispatch::ActivityLog::Appended,
                     [&records](const QString& piece) { records.Add(platform::ToLocal(piece)); });
    // One line per pass, on standard error beside the messages.
    QObject::connect(&session.Summary, &PassSummary::Ended, [&records](const PassTally& tally) {
        records.WriteLines();
        PrintError(SummaryLine(tally, QDateTime::currentDateTime()));
    });
    // A pass that takes longer than a minute tells how far it has come, once
    // a minute, until it ends.
    QTimer progressTimer;
    const int progressMs = qEnvironmentVariableIntValue(kTestProgressVariable);
    progressTimer.setInterval(progressMs > 0 ? progressMs : kProgressIntervalMs);
    QObject::connect(&progressTimer, &QTimer::timeout, [&session, &records] {
        records.WriteLines();
        PrintError(QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss ")) +
                   ProgressText(session.Progress.Counts()));
    });
    QObject::connect(&session.Progress, &PassProgress::Started, &progressTimer,
                     qOverload<>(&QTimer::start));
    QObject::connect(&session.Progress, &PassProgress::Ended, &progressTimer, &QTimer::stop);
    session.LoadStartupSettings();

    if (!storage::FileExists(session.Pages.Path())) {
        dialogs.ShowMessage(QStringLiteral("ページを追加してください。"));
        return 1;
    }
    if (const int tickMs = qEnvironmentVariableIntValue(kTestTickVariable); tickMs > 0) {
        session.RunControl.SetTickInterval(tickMs);
    }
    if (commandLine.mode == CommandLine::Mode::Headless) {
        EndOnTermination();
    } else {
        session.RunControl.SetScheduled(false);
    }
    session.RunControl.Command2_Click();
    if (!session.RunControl.Running() && !platform::ShuttingDown()) {
        return 1;
    }
    // A signal during the first pass ended it before the loop could run.
    if (commandLine.mode == CommandLine::Mode::Headless && !platform::ShuttingDown()) {
        QCoreApplication::exec();
    }
    session.Engine.EngineInit();
    return 0;
}

}  // namespace mainwindow
