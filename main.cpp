/*
 * Turns the command line into an exit status: bad arguments give 2, help gives 0, and the other
 * modes return what their run returns.
 */
#include <QCoreApplication>

#include "mainwindow/Headless.h"
#include "mainwindow/ProgramFolder.h"
#include "mainwindow/WindowsModule.h"

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // Entry 0, the program name, must stay: the parser skips the first entry unread.
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const mainwindow::CommandLine commandLine = mainwindow::ParseCommandLine(arguments);
    using Mode = mainwindow::CommandLine::Mode;
    if (commandLine.mode == Mode::Invalid) {
        mainwindow::PrintText(stderr, commandLine.error + "\n\n" + mainwindow::Usage());
        return 2;
    }
    if (commandLine.mode == Mode::Help) {
        mainwindow::PrintText(stdout, mainwindow::Usage());
        return 0;
    }
    if (commandLine.mode == Mode::Window) {
        return mainwindow::RunWithWindows(argc, argv);
    }

    // Only Once and Headless get here, and a core application needs no display.
    QCoreApplication app(argc, argv);
    // Needs the application object, for the program's own folder. A folder
    // other than the one asked for is named on standard error.
    const mainwindow::FolderChoice choice = mainwindow::ChooseProgramFolder(
        commandLine.folder, QCoreApplication::applicationDirPath(), mainwindow::UserDataHome());
    if (!choice.notice.isEmpty()) {
        mainwindow::PrintText(stderr, choice.notice + "\n");
    }
    // An empty folder ends with 1 before any session exists; the notice, if there is one, is
    // already printed.
    return choice.folder.isEmpty()
               ? 1
               : mainwindow::RunWithoutWindows(commandLine, choice.folder,
                                               QCoreApplication::applicationFilePath());
}
