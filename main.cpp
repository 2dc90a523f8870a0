/*
 * Reads the command line, then takes one of two paths: a run without windows under a
 * QCoreApplication, or the main window under a QApplication. Arguments are judged before either
 * object exists, so a bad call or a call for help ends without one. Both paths choose the program
 * folder only after their application object is made, and both end with 1 when the choice comes
 * back empty.
 */
#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

#include "mainwindow/Form1.h"
#include "mainwindow/Headless.h"
#include "mainwindow/InstanceLock.h"
#include "mainwindow/MainProgram.h"
#include "mainwindow/ProgramFolder.h"
#include "mainwindow/QtUserDialogs.h"
#include "platform/core/LocaleText.h"

namespace {

void Print(std::FILE* stream, const QString& text) {
    std::fputs(platform::ToLocal(text).constData(), stream);
}

}  // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const mainwindow::CommandLine commandLine = mainwindow::ParseCommandLine(arguments);
    using Mode = mainwindow::CommandLine::Mode;
    if (commandLine.mode == Mode::Invalid) {
        Print(stderr, commandLine.error + "\n\n" + mainwindow::Usage());
        return 2;
    }
    if (commandLine.mode == Mode::Help) {
        Print(stdout, mainwindow::Usage());
        return 0;
    }

    // Needs the application object, for the program's own folder. A folder
    // other than the one asked for is named on standard error.
    const auto chooseFolder = [&] {
        const mainwindow::FolderChoice choice = mainwindow::ChooseProgramFolder(
            commandLine.folder, QCoreApplication::applicationDirPath(), mainwindow::UserDataHome());
        if (!choice.notice.isEmpty()) {
            Print(stderr, choice.notice + "\n");
        }
        return choice;
    };
    // Only one application object may exist at a time, so this branch returns without reaching the
    // QApplication below.
    if (commandLine.mode != Mode::Window) {
        QCoreApplication app(argc, argv);
        const mainwindow::FolderChoice choice = chooseFolder();
        return choice.folder.isEmpty()
                   ? 1
                   : mainwindow::RunWithoutWindows(commandLine, choice.folder,
                                                   QCoreApplication::applicationFilePath());
    }

    QApplication app(argc, argv);
    mainwindow::QtUserDialogs dialogs;
    const mainwindow::FolderChoice choice = chooseFolder();
    if (choice.folder.isEmpty()) {
        // chooseFolder has already printed a notice that is not empty; the box shows it to a user
        // who has no terminal open.
        dialogs.ShowMessage(choice.notice);
        return 1;
    }
    const QString& folder = choice.folder;
    // Declared before the program object and so destroyed after it: the lock object lasts until
    // the window is gone.
    const mainwindow::InstanceLock lock(folder);
    if (lock.Refused()) {
        dialogs.ShowMessage(lock.RefusalText());
        return 1;
    }
    mainwindow::MainProgram program(folder, QCoreApplication::applicationFilePath(), dialogs);
    dialogs.SetParent(&program.Window());
    program.Window().show();
    return app.exec();
}
