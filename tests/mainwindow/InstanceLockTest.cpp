/*
 * Checks that one program at a time can use a folder, and that a run which is turned away gives
 * the right reason. Some tests run the built program, others create an InstanceLock directly and
 * look at Refused() and RefusalText(). Competing holders are separate processes that get killed,
 * which leaves the lock file in place while its lock is gone. Folders made read-only and a full
 * disk bring about the failures; the mode of a folder is set back after the run that needed it.
 */
#include "mainwindow/InstanceLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "PikomikeProcess.h"
#include "PrivateTmpfs.h"
#include "QStringPrinter.h"
#include "RestrictedChild.h"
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
    // Waits up to 5 seconds for the lock file. Without this the second program could be quicker
    // and take the folder itself.
    for (int i = 0; i < 1000 && !folder.Exists("pikomike.lock"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(folder.Exists("pikomike.lock"));

    ProcessRun second = Pikomike({"--once", "--folder", folder.Path()});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.err.contains("別のぴこみけ")) << second.err.toStdString();
    // Being asked for its folder must not disturb the program that holds it.
    EXPECT_EQ(first.state(), QProcess::Running);

    // Killed, the first leaves its lock file behind; it is taken over.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10000));
    // The file is still there, so the success that follows shows that its mere presence does not
    // refuse a folder.
    ASSERT_TRUE(folder.Exists("pikomike.lock"));
    second = Pikomike({"--once", "--folder", folder.Path()});
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_FALSE(second.err.contains("別のぴこみけ")) << second.err.toStdString();
}

TEST(InstanceLock, ARunOnAFolderThatCannotBeWrittenSaysWhy) {
    TempFolder folder;
    RegisterPage(folder, "Pictures", "http://127.0.0.1:9/", "10");  // no TIMEOUT yet
    const storage::SettingsFile settings(folder.Path(), "pikomike");
    // Made beforehand because a new file could not be created in the read-only folder. The run
    // then gets past the lock and fails at saving the settings, which is the message under test.
    folder.Write("pikomike.lock", {});  // locked, as a lock needs no write
    for (const char* name : {"config.txt", "pikomike.ini", "pikomike.lock"}) {
        ::chmod(QFile::encodeName(folder.File(name)).constData(), 0644);
    }
    ::chmod(QFile::encodeName(folder.Path()).constData(), 0555);
    // Permission bits do not hold back root, so the program runs as another user in case the tests
    // themselves run as root. The files were made readable for that user above.
    const ProcessRun run = Pikomike({"--once", "--folder", folder.Path()}, {.asOtherUser = true});
    ::chmod(QFile::encodeName(folder.Path()).constData(), 0700);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("設定を保存できませんでした: " + settings.Path()))
        << run.err.toStdString();
    // The default comes back, so no TIMEOUT was stored.
    EXPECT_EQ(settings.ReadIni("CONF", "TIMEOUT", "none"), "none");
}

namespace {

const QString kSecondProgram = QStringLiteral("このフォルダは実行中の別のぴこみけが使っています");
const QString kNoLock = QStringLiteral("このフォルダをロックできませんでした: ");

// Another process that holds the folder's lock until it is killed.
class LockHolder {
  public:
    // Forks a child that takes the lock and reports y or n through a pipe. The parent blocks until
    // that byte comes, so Holds() is settled when the constructor returns. The child then sleeps
    // in pause() with the lock still in scope and leaves through _exit, never returning into the
    // test code it was copied from.
    explicit LockHolder(const QString& folder) {
        int ready[2];
        if (::pipe(ready) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            const mainwindow::InstanceLock lock(folder);
            const char held = lock.Refused() ? 'n' : 'y';
            [[maybe_unused]] const ssize_t n = ::write(ready[1], &held, 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char held = 0;
        // The parent has closed its own writing end, so a child that died without reporting makes
        // read() return 0, and holds_ stays false instead of the test hanging.
        holds_ = pid_ > 0 && ::read(ready[0], &held, 1) == 1 && held == 'y';
        ::close(ready[0]);
    }
    ~LockHolder() { Kill(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Holds() const { return holds_; }
    // Waits for the child after killing it, so the kernel has let go of its lock by the time this
    // returns. Resetting pid_ makes a second call do nothing, which the destructor relies on after
    // an explicit Kill().
    void Kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    bool holds_ = false;
};

}  // namespace

// Whatever the lock file holds, only a running program holding the lock
// keeps the folder.
TEST(InstanceLock, OnlyALiveHolderRefusesTheFolder) {
    const QByteArray host = QSysInfo::machineHostName().toUtf8();
    // The contents are nothing at all, an entry from another host, one for process 1 on this very
    // host, and bytes that are no text. Process 1 is alive, so a check that trusted the number in
    // the file would refuse the folder wrongly.
    for (const QByteArray& left : {QByteArray(), QByteArray("4242\npikomike\nother-host.example\n"),
                                   "1\npikomike\n" + host + "\n", QByteArray("\0\xff", 2)}) {
        TempFolder folder;
        folder.Write("pikomike.lock", left);
        const mainwindow::InstanceLock lock(folder.Path());
        EXPECT_FALSE(lock.Refused())
            << left.toStdString() << ": " << lock.RefusalText().toStdString();
    }

    TempFolder folder;
    LockHolder holder(folder.Path());
    ASSERT_TRUE(holder.Holds());
    folder.Write("pikomike.lock", {});  // what the file holds changes nothing
    {
        const mainwindow::InstanceLock second(folder.Path());
        EXPECT_TRUE(second.Refused());
        EXPECT_EQ(second.RefusalText(), kSecondProgram + ": " + folder.Path());
    }
    // The same folder becomes free with the holder's death alone; nobody removes or rewrites the
    // lock file in between.
    holder.Kill();
    const mainwindow::InstanceLock afterwards(folder.Path());
    EXPECT_FALSE(afterwards.Refused()) << afterwards.RefusalText().toStdString();
}

// A run that cannot keep a second one out does not start, and says why.
TEST(InstanceLock, AFolderWhereNoLockCanBeMadeIsRefusedWithTheReason) {
    TempFolder folder;
    RegisterPage(folder, "Pictures", "http://127.0.0.1:9/", "10");
    for (const char* name : {"config.txt", "pikomike.ini"}) {
        ::chmod(QFile::encodeName(folder.File(name)).constData(), 0644);
    }
    // The restricted child cannot create the file, so the text must name its path and carry the
    // system's wording for EACCES. The comparison happens inside the child and only its result
    // comes back.
    EXPECT_TRUE(InRestrictedChild(folder.Path(), [&] {
        const mainwindow::InstanceLock lock(folder.Path());
        return lock.RefusalText() == kNoLock + folder.File("pikomike.lock") + "（" +
                                         QString::fromLocal8Bit(std::strerror(EACCES)) + "）";
    }));

    ::chmod(QFile::encodeName(folder.Path()).constData(), 0555);
    const ProcessRun run = Pikomike({"--once", "--folder", folder.Path()}, {.asOtherUser = true});
    ::chmod(QFile::encodeName(folder.Path()).constData(), 0700);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(kNoLock + folder.File("pikomike.lock"))) << run.err.toStdString();
    // The two checks from here on keep the reasons apart: a lock that could not be made is neither
    // blamed on a second program nor reported as a settings error.
    EXPECT_FALSE(run.err.contains(kSecondProgram)) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains("設定を保存できませんでした")) << run.err.toStdString();

    // A disk with no room for one more file.
    const TempFolder full;
    const PrivateTmpfs disk(full.File("disk"), 64, false, 1);
    // Skipping comes after the permission checks, so those have run even where no tmpfs can be
    // mounted.
    if (!disk.Mounted()) {
        GTEST_SKIP() << "mounting a private tmpfs needs root";
    }
    const mainwindow::InstanceLock lock(full.File("disk"));
    EXPECT_EQ(lock.RefusalText(), kNoLock + full.File("disk/pikomike.lock") + "（" +
                                      QString::fromLocal8Bit(std::strerror(ENOSPC)) + "）");
}
