#include "mainwindow/InstanceLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <chrono>
#include <thread>

#include "QStringPrinter.h"
#include "TempFolder.h"
#include "storage/PageList.h"
#include "storage/SettingsFile.h"

namespace {

struct ProgramRun {
    int exitCode;
    QString err;
};

// Runs `pikomike --once` on the folder. `asOtherUser` drops root to nobody,
// so that a read-only folder is read-only for the program too.
ProgramRun Once(const TempFolder& folder, bool asOtherUser = false) {
    QProcess process;
    process.setProgram(PIKOMIKE_EXECUTABLE);
    process.setArguments({"--once", "--folder", folder.Path()});
    if (asOtherUser && geteuid() == 0) {
        process.setChildProcessModifier([] {
            if (setgid(65534) != 0 || setuid(65534) != 0) {
                _exit(99);
            }
        });
    }
    process.start();
    process.waitForFinished(30000);
    return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardError())};
}

}  // namespace

TEST(InstanceLock, ASecondProgramOnTheFolderIsRefusedUntilTheFirstIsGone) {
    TempFolder folder;
    storage::PageList(folder.Path()).AccessPageList({}, {}, "NEW", "Nowhere");
    storage::SettingsFile(folder.Path(), "pikomike").WriteIni("CONF", "TIMEOUT", "10");

    QProcess first;
    first.setProgram(PIKOMIKE_EXECUTABLE);
    first.setArguments({"--headless", "--folder", folder.Path()});
    first.start();
    ASSERT_TRUE(first.waitForStarted());
    for (int i = 0; i < 1000 && !folder.Exists("pikomike.lock"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(folder.Exists("pikomike.lock"));

    ProgramRun second = Once(folder);
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.err.contains("別のぴこみけ")) << second.err.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // Killed, the first leaves its lock file behind; it is taken over.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    ASSERT_TRUE(folder.Exists("pikomike.lock"));
    second = Once(folder);
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_FALSE(second.err.contains("別のぴこみけ")) << second.err.toStdString();
}

TEST(InstanceLock, ARunOnAFolderThatCannotBeWrittenSaysWhy) {
    TempFolder folder;
    storage::PageList(folder.Path()).AccessPageList({}, {}, "NEW", "Pictures");
    const storage::SettingsFile settings(folder.Path(), "pikomike");
    settings.WriteIni("Pictures", "URL", "http://127.0.0.1:9/");  // no TIMEOUT yet
    for (const char* name : {"config.txt", "pikomike.ini"}) {
        ::chmod(QFile::encodeName(folder.File(name)).constData(), 0644);
    }
    ::chmod(QFile::encodeName(folder.Path()).constData(), 0555);
    const ProgramRun run = Once(folder, true);
    ::chmod(QFile::encodeName(folder.Path()).constData(), 0700);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("設定を保存できませんでした: " + settings.Path()))
        << run.err.toStdString();
    EXPECT_EQ(settings.ReadIni("CONF", "TIMEOUT", "none"), "none");
}
