#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

#include "TempFolder.h"
#include "storage/PageList.h"
#include "storage/SettingsFile.h"

// The program itself run as a child process on a test's folder. The test
// target defines PIKOMIKE_EXECUTABLE as the program's path.

struct ProcessRun {
    int exitCode;
    QString out;
    QString err;
};

struct PikomikeOptions {
    // PIKOMIKE_TEST_TICK_MS for the run; empty keeps the one-minute tick.
    QString tickMs = {};
    // PIKOMIKE_TEST_PROGRESS_MS for the run; empty keeps the minute between
    // the progress lines of a long pass.
    QString progressMs = {};
    // Told the program's standard error so far each time more of it comes,
    // while the program runs.
    std::function<void(const QString&)> onStandardError = {};
    // Drops root to nobody, so that a read-only folder is read-only for the
    // program too.
    bool asOtherUser = false;
};

// Registers a page in the program folder as the page settings dialog does.
inline void RegisterPage(const TempFolder& folder, const QString& name, const QString& address,
                         const QString& interval) {
    storage::PageList(folder.Path()).AccessPageList({}, {}, "NEW", name);
    const storage::SettingsFile settings(folder.Path(), "pikomike");
    settings.WriteIni(name, "URL", address);
    settings.WriteIni(name, "INTERVAL", interval);
}

// This process's environment without a display: the program needs none, and
// none is to be used.
inline QProcessEnvironment EnvironmentWithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    return environment;
}

// Runs the program to its end (60 s at most).
inline ProcessRun Pikomike(const QStringList& arguments, const PikomikeOptions& options = {}) {
    QProcess process;
    process.setProgram(PIKOMIKE_EXECUTABLE);
    // Another user runs a copy: the build may lie below a folder that only
    // its owner may enter.
    QTemporaryDir copyFolder;
    if (options.asOtherUser && geteuid() == 0) {
        const QString copy = copyFolder.filePath("pikomike");
        if (!QFile::copy(PIKOMIKE_EXECUTABLE, copy) ||
            ::chmod(QFile::encodeName(copyFolder.path()).constData(), 0755) != 0) {
            return {-1, {}, QStringLiteral("could not copy the program for another user")};
        }
        process.setProgram(copy);
        process.setChildProcessModifier([] {
            if (setgid(65534) != 0 || setuid(65534) != 0) {
                _exit(99);
            }
        });
    }
    process.setArguments(arguments);
    QProcessEnvironment environment = EnvironmentWithoutDisplay();
    if (!options.tickMs.isEmpty()) {
        environment.insert("PIKOMIKE_TEST_TICK_MS", options.tickMs);
    }
    if (!options.progressMs.isEmpty()) {
        environment.insert("PIKOMIKE_TEST_PROGRESS_MS", options.progressMs);
    }
    process.setProcessEnvironment(environment);
    process.start();
    QByteArray err;
    if (options.onStandardError) {
        process.setReadChannel(QProcess::StandardError);
        QElapsedTimer running;
        running.start();
        while (process.state() != QProcess::NotRunning && running.elapsed() < 60000) {
            if (process.waitForReadyRead(1000)) {
                err += process.readAllStandardError();
                options.onStandardError(QString::fromUtf8(err));
            }
        }
    }
    process.waitForFinished(60000);
    err += process.readAllStandardError();
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(err)};
}

// Sends SIGTERM and waits up to 5 s for the exit: the milliseconds it took,
// or -1 when the program was still running (it is then killed).
inline qint64 TerminateAndTimeTheExit(QProcess& process) {
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    process.terminate();
    if (process.waitForFinished(5000)) {
        return sinceSignal.elapsed();
    }
    process.kill();
    process.waitForFinished();
    return -1;
}
