/*
 * Runs the real executable as child processes to check what becomes of a run on a folder it cannot
 * take, either because a running program holds the lock file or because the folder refuses writes.
 * Both tests judge the run by its exit code and standard error, each on a temporary folder of its
 * own.
 */
#include "mainwindow/InstanceLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QProcess>
#include <chrono>
#include <thread>

#include "PikomikeProcess.h"
#include "QStringPrinter.h"
#include "TempFolder.h"
#include "storage/PageList.h"
#include "storage/SettingsFile.h"

TEST(InstanceLock, ASecondProgramOnTheFolderIsRefusedUntilTheFirstIsGone) {
    TempFolder folder;
    storage::PageList(folder.Path()).AccessPageList({}, {}, "NEW", "Nowhere");
    storage::SettingsFile(folder.Path(), "pikomike").WriteIni("CONF", "TIMEOUT", "10");

    QProcess first;
    first.setProgram(PIKOMIKE_EXECUTABLE);
    first.setArguments({"--headless", "--folder", folder.Path()});
    first.start();
    ASSERT_TRUE(first.waitForStarted());
    // A started process has not necessarily taken the lock yet, so the file is polled for, at most
    // 1000 times 5 ms. A second program launched too early could win the folder itself.
    for (int i = 0; i < 1000 && !folder.Exists("pikomike.lock"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(folder.Exists("pikomike.lock"));

    ProcessRun second = Pikomike({"--once", "--folder", folder.Path()});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.err.contains("別のぴこみけ")) << second.err.toStdString();
    EXPECT_EQ(first.state(), QProcess::Running);

    // Killed, the first leaves its lock file behind; it is taken over.
    first.kill();
    // The process has to be gone before the next attempt, or the folder would still be in use.
    ASSERT_TRUE(first.waitForFinished(10000));
    ASSERT_TRUE(folder.Exists("pikomike.lock"));
    second = Pikomike({"--once", "--folder", folder.Path()});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_FALSE(second.err.contains("別のぴこみけ")) << second.err.toStdString();
}

TEST(InstanceLock, ARunOnAFolderThatCannotBeWrittenSaysWhy) {
    TempFolder folder;
    RegisterPage(folder, "Pictures", "http://127.0.0.1:9/", "10");  // no TIMEOUT yet
    const storage::SettingsFile settings(folder.Path(), "pikomike");
    for (const char* name : {"config.txt", "pikomike.ini"}) {
        ::chmod(QFile::encodeName(folder.File(name)).constData(), 0644);
    }
    ::chmod(QFile::encodeName(folder.Path()).constData(), 0555);
    const ProcessRun run = Pikomike({"--once", "--folder", folder.Path()}, {.asOtherUser = true});
    ::chmod(QFile::encodeName(folder.Path()).constData(), 0700);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("設定を保存できませんでした: " + settings.Path()))
        << run.err.toStdString();
    // "none" is the fallback handed to ReadIni; getting it back shows that the failed run left no
    // TIMEOUT behind.
    EXPECT_EQ(settings.ReadIni("CONF", "TIMEOUT", "none"), "none");
}
