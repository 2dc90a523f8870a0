#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>

namespace mainwindow {

// What the command line asks for.
struct CommandLine {
    enum class Mode { Window, Once, Headless, Help, Invalid };
    Mode mode = Mode::Window;
    QString folder;  // empty: the program's own folder
    QString error;   // for Invalid
};

CommandLine ParseCommandLine(const QStringList& arguments);
QString Usage();

// `text` on `stream` in the locale's character set.
void PrintText(std::FILE* stream, const QString& text);

// Runs without any window: --once (start, one start pass and dispatch run,
// exit) or --headless (start, then the schedule until SIGINT or SIGTERM,
// which end the run in progress at once).
// Log pieces go to standard output as they are appended, messages and one
// summary line per pass (see SummaryLine) to standard error. Returns the
// exit status.
int RunWithoutWindows(const CommandLine& commandLine, const QString& appFolder,
                      const QString& programName);

}  // namespace mainwindow
