#include <QApplication>
#include <QCoreApplication>
#include <cstdio>

#include "mainwindow/Form1.h"
#include "mainwindow/Headless.h"
#include "mainwindow/InstanceLock.h"
#include "mainwindow/MainProgram.h"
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

    const auto folderOf = [&] {
        return commandLine.folder.isEmpty() ? QCoreApplication::applicationDirPath()
                                            : commandLine.folder;
    };
    if (commandLine.mode != Mode::Window) {
        QCoreApplication app(argc, argv);
        return mainwindow::RunWithoutWindows(commandLine, folderOf(),
                                             QCoreApplication::applicationFilePath());
    }

    QApplication app(argc, argv);
    mainwindow::QtUserDialogs dialogs;
    const mainwindow::InstanceLock lock(folderOf());
    if (lock.Refused()) {
        dialogs.ShowMessage(lock.RefusalText());
        return 1;
    }
    mainwindow::MainProgram program(folderOf(), QCoreApplication::applicationFilePath(), dialogs);
    dialogs.SetParent(&program.Window());
    program.Window().show();
    return app.exec();
}
