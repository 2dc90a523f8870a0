// The program's run with windows, in a module of its own that only such a
// run loads (WindowsModule.h): a run without windows then starts without the
// window system's libraries.
#include <QApplication>
#include <QCoreApplication>

#include "mainwindow/Form1.h"
#include "mainwindow/Headless.h"
#include "mainwindow/InstanceLock.h"
#include "mainwindow/MainProgram.h"
#include "mainwindow/ProgramFolder.h"
#include "mainwindow/QtUserDialogs.h"
#include "mainwindow/WindowsModule.h"

extern "C" __attribute__((visibility("default"))) int pikomike_run_with_windows(int argc,
                                                                                char* argv[]) {
    QApplication app(argc, argv);
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    const mainwindow::CommandLine commandLine = mainwindow::ParseCommandLine(arguments);
    mainwindow::QtUserDialogs dialogs;
    const mainwindow::FolderChoice choice = mainwindow::ChooseProgramFolder(
        commandLine.folder, QCoreApplication::applicationDirPath(), mainwindow::UserDataHome());
    if (!choice.notice.isEmpty()) {
        mainwindow::PrintText(stderr, choice.notice + "\n");
    }
    if (choice.folder.isEmpty()) {
        dialogs.ShowMessage(choice.notice);
        return 1;
    }
    const mainwindow::InstanceLock lock(choice.folder);
    if (lock.Refused()) {
        dialogs.ShowMessage(lock.RefusalText());
        return 1;
    }
    mainwindow::MainProgram program(choice.folder, QCoreApplication::applicationFilePath(),
                                    dialogs);
    dialogs.SetParent(&program.Window());
    program.Window().show();
    return app.exec();
}
