/*
 * Checks the storage file helpers against real files in temporary folders, covering the existence
 * test, text replacement, guarded rewriting, moving and renaming. A rewrite takes two steps:
 * ReadFileBytes yields the bytes and an optional identity of the file, and ReplaceAsRead takes
 * that identity back to decide whether the file at the path is still the one that was read.
 * Results are judged by the returned value and by what is left on disk, so many tests end by
 * listing the folder to catch a stray temporary file. Conditions that would disturb the test
 * process, such as a file-size limit, are set up in a child process. The checks across file
 * systems run only where a private tmpfs could be mounted.
 */
#include "storage/FileHelpers.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <functional>
#include <optional>

#include "PrivateTmpfs.h"
#include "QStringPrinter.h"
#include "RestrictedChild.h"
#include "TempFolder.h"

using storage::FileExists;
using storage::MoveFileInto;
using storage::RenameWithoutReplacing;
using storage::ReplaceAll;
using storage::ReplaceAsRead;
using storage::RewriteResult;

namespace {

// Hidden and System are both needed: without Hidden a leftover whose name starts with a dot would
// go unnoticed, and without System Qt leaves out links that point to nothing. The result comes
// sorted by name, so it can be compared with a fixed list.
QStringList Entries(const TempFolder& folder) {
    return QDir(folder.Path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

}  // namespace

TEST(FileExists, OpensFilesOnly) {
    TempFolder folder;
    folder.Write("down.txt", "x");
    folder.Write("empty.txt", "");
    ASSERT_TRUE(QDir(folder.Path()).mkdir("sub"));
    struct Case {
        QString path;
        bool expected;
    };
    // The path of a folder must give false with and without its trailing separator, so dropping
    // one separator from "sub/" must not make it count as a file. An empty file counts like a full
    // one.
    const Case cases[] = {
        {folder.File("down.txt"), true},
        {folder.File("empty.txt"), true},
        {folder.File("down.txt/"), true},  // one trailing separator is dropped
        {folder.File("down.txt//"), false},
        {folder.File("missing.txt"), false},
        {folder.File("sub"), false},
        {folder.File("sub/"), false},
        {folder.Path(), false},
        {"", false},
        {"/", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileExists(c.path), c.expected) << c.path.toStdString();
    }
    // A file that cannot be read does not count, even though it is there.
    folder.Write("secret.txt", "x");
    // Permission bits do not stop root from reading, so the check is made through the restricted
    // child and not directly in the test process.
    ASSERT_TRUE(QFile::setPermissions(folder.File("secret.txt"), QFileDevice::WriteOwner));
    EXPECT_TRUE(
        InRestrictedChild(folder.Path(), [&] { return !FileExists(folder.File("secret.txt")); }));
}

TEST(ReplaceAll, ReplacesEveryOccurrenceLeftToRightWithoutOverlap) {
    struct Case {
        QString text, find, replacement, expected;
    };
    // The scan goes on behind the inserted text and never looks at it again. In "aaa" the first
    // two letters become "a" and the single letter left does not match, giving "aa"; a second look
    // at the result would shrink it to "a". For the same reason "x" to "xx" ends after one
    // replacement. An empty search text matches nowhere and leaves the text alone.
    const Case cases[] = {
        {"%Day%/%Day%", "%Day%", "21", "21/21"},
        {"aaaa", "aa", "b", "bb"},
        {"aaa", "aa", "a", "aa"},
        {"abc", "", "x", "abc"},
        {"Day %day%", "%Day%", "1", "Day %day%"},
        {"x", "x", "xx", "xx"},
    };
    for (const Case& c : cases) {
        QString text = c.text;
        ReplaceAll(text, c.find, c.replacement);
        EXPECT_EQ(text, c.expected) << c.text.toStdString() << " / " << c.find.toStdString();
    }
}

namespace {

// Rewrites `name` in `folder` from a fresh read of it, as the settings file
// and the page list are rewritten.
RewriteResult Rewrite(const TempFolder& folder, const QString& name, const QByteArray& bytes,
                      QString* error = nullptr) {
    // The read's own result is ignored on purpose: a missing file is a valid start, and the
    // rewrite then creates it.
    QByteArray old;
    std::optional<storage::FileIdentity> read;
    storage::ReadFileBytes(folder.File(name), old, &read);
    return ReplaceAsRead(folder.File(name), bytes, read, error);
}

}  // namespace

TEST(ReplaceAsRead, ReplacesTheWholeFileAndLeavesNothingBeside) {
    TempFolder folder;
    QString error;
    ASSERT_EQ(Rewrite(folder, "a.ini", "a long first text", &error), RewriteResult::Replaced)
        << error.toStdString();
    // Five bytes replace seventeen, so a tail of the first text would show if the old content were
    // merely overwritten from its start.
    ASSERT_EQ(Rewrite(folder, "a.ini", "short"), RewriteResult::Replaced);
    EXPECT_EQ(folder.Read("a.ini"), "short");
    ASSERT_EQ(Rewrite(folder, "empty", ""), RewriteResult::Replaced);
    EXPECT_TRUE(folder.Exists("empty"));
    EXPECT_EQ(Entries(folder), (QStringList{"a.ini", "empty"}));

    // The folder "none" does not exist and is not created for the caller; the failure comes with a
    // reason and leaves the first folder's entries as they were.
    EXPECT_EQ(Rewrite(folder, "none/a.ini", "x", &error), RewriteResult::Failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(Entries(folder), (QStringList{"a.ini", "empty"}));
}

TEST(ReplaceAsRead, AReplacedFileKeepsItsPermissions) {
    TempFolder folder;
    folder.Write("pikomike.ini", "old");
    ASSERT_TRUE(QFile::setPermissions(folder.File("pikomike.ini"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_EQ(Rewrite(folder, "pikomike.ini", "new"), RewriteResult::Replaced);
    // Qt reports the rights of the current user beside those of the owner, so the two flags set
    // above come back as four.
    EXPECT_EQ(QFile::permissions(folder.File("pikomike.ini")),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser);
}

// A download is moved into place over a link without writing through it,
// also when it is copied across file systems beside a link planted where
// its copy is made.
TEST(MoveFileInto, LinksAreReplacedNotWrittenThrough) {
    TempFolder folder;
    TempFolder elsewhere;
    elsewhere.Write("target", "must stay");
    ASSERT_TRUE(QFile::link(elsewhere.File("target"), folder.File("a.jpg")));
    folder.Write("1.part", "new body");
    ASSERT_TRUE(MoveFileInto(folder.File("1.part"), folder.File("a.jpg")));
    EXPECT_EQ(folder.Read("a.jpg"), "new body");
    EXPECT_FALSE(QFileInfo(folder.File("a.jpg")).isSymLink());

    const PrivateTmpfs other(folder.File("other"), 64);
    if (other.Mounted()) {
        ASSERT_TRUE(QFile::link(elsewhere.File("target"), folder.File("other/b.jpg")));
        // This name is where the copy across file systems is prepared. The listing below must show
        // b.jpg alone, so the planted link has to be gone as well.
        ASSERT_TRUE(QFile::link(elsewhere.File("target"), folder.File("other/.b.jpg.part")));
        ASSERT_TRUE(MoveFileInto(folder.File("a.jpg"), folder.File("other/b.jpg")));
        EXPECT_EQ(folder.Read("other/b.jpg"), "new body");
        EXPECT_FALSE(QFileInfo(folder.File("other/b.jpg")).isSymLink());
        EXPECT_EQ(
            QDir(folder.File("other"))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
            QStringList{"b.jpg"});
    }
    EXPECT_EQ(elsewhere.Read("target"), "must stay");
}

TEST(MoveFileInto, MovesToANewNameOrOverAFileThatKeepsItsPermissions) {
    TempFolder folder;
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                       QFileDevice::WriteUser;
    folder.Write("1.part", "first");
    ASSERT_TRUE(MoveFileInto(folder.File("1.part"), folder.File("a.jpg")));
    EXPECT_EQ(folder.Read("a.jpg"), "first");

    // The target gets narrower rights than a newly written file usually has, so the check after
    // the second move can tell the replaced file's permissions from those of 2.part.
    ASSERT_TRUE(QFile::setPermissions(folder.File("a.jpg"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    folder.Write("2.part", "second");
    ASSERT_TRUE(MoveFileInto(folder.File("2.part"), folder.File("a.jpg")));
    EXPECT_EQ(folder.Read("a.jpg"), "second");
    EXPECT_EQ(QFile::permissions(folder.File("a.jpg")), owner);
    EXPECT_EQ(Entries(folder), QStringList{"a.jpg"});
}

TEST(MoveFileInto, AMissingFolderFailsWithTheReasonAndKeepsTheSource) {
    TempFolder folder;
    folder.Write("1.part", "body");
    QString error;
    EXPECT_FALSE(MoveFileInto(folder.File("1.part"), folder.File("missing/a.jpg"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(folder.Read("1.part"), "body");
}

// Whatever stands at the name, even a link to nothing, keeps it; only a
// free name is taken, and a name on another file system is left to the
// caller.
TEST(RenameWithoutReplacing, TakesOnlyAFreeName) {
    TempFolder folder;
    folder.Write("1.part", "body");
    folder.Write("taken.jpg", "someone else's");
    // The link's target does not exist, so a test for existence that follows links would take the
    // name for free.
    ASSERT_TRUE(QFile::link(folder.File("nowhere"), folder.File("link.jpg")));
    EXPECT_EQ(RenameWithoutReplacing(folder.File("1.part"), folder.File("taken.jpg")), EEXIST);
    EXPECT_EQ(RenameWithoutReplacing(folder.File("1.part"), folder.File("link.jpg")), EEXIST);
    EXPECT_EQ(folder.Read("taken.jpg"), "someone else's");
    EXPECT_EQ(QFileInfo(folder.File("link.jpg")).symLinkTarget(), folder.File("nowhere"));
    EXPECT_FALSE(folder.Exists("nowhere"));
    EXPECT_EQ(RenameWithoutReplacing(folder.File("1.part"), folder.File("free.jpg")), 0);
    EXPECT_EQ(folder.Read("free.jpg"), "body");
    EXPECT_EQ(Entries(folder), (QStringList{"free.jpg", "link.jpg", "taken.jpg"}));

    const PrivateTmpfs other(folder.File("other"), 64);
    if (other.Mounted()) {
        // A rename cannot cross file systems; EXDEV tells the caller that it must copy instead,
        // and the source must still be whole for that.
        EXPECT_EQ(RenameWithoutReplacing(folder.File("free.jpg"), folder.File("other/a.jpg")),
                  EXDEV);
        EXPECT_EQ(folder.Read("free.jpg"), "body");
    }
}

// A write that the file-size limit refuses halfway, as a full disk would: a
// large text fails in its first write, a small one only when its bytes
// leave the buffers, and both must keep the old file.
TEST(ReplaceAsRead, AWriteRefusedHalfwayKeepsTheOldFileAndLeavesNoPart) {
    for (const qsizetype size : {qsizetype(100000), qsizetype(500)}) {
        SCOPED_TRACE(QString("%1 bytes").arg(size).toStdString());
        TempFolder folder;
        folder.Write("a.ini", "old text");
        const pid_t pid = fork();
        if (pid == 0) {
            // The default action of SIGXFSZ ends the process. Once it is ignored, the write that
            // passes the limit returns an error, which the code under test can then report.
            std::signal(SIGXFSZ, SIG_IGN);
            // Both sizes, 500 and 100000, lie above the limit of 100 bytes. The limit is set after
            // the fork, so it never binds the test process, which still has files to write.
            const rlimit small{100, 100};
            setrlimit(RLIMIT_FSIZE, &small);
            // _exit skips destructors and exit handlers, so the child does not clean up the folder
            // that the parent inspects next; the outcome travels in the exit status.
            _exit(Rewrite(folder, "a.ini", QByteArray(size, 'x')) == RewriteResult::Failed ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must fail";
        EXPECT_EQ(folder.Read("a.ini"), "old text");
        EXPECT_EQ(Entries(folder), QStringList{"a.ini"});
    }
}

// A rewrite made of a read replaces only the file that was read: one saved
// again, changed in place or made since leaves the rewrite undone and the
// file as it stands, with nothing left beside it.
TEST(ReplaceAsRead, ReplacesOnlyTheFileThatWasRead) {
    const struct {
        const char* how;
        bool existed;
        // Runs between the read and the rewrite, standing in for another program that touches the
        // file in that gap.
        std::function<void(const TempFolder&)> meanwhile;
        RewriteResult result;
        QByteArray left;
    } cases[] = {
        {"unchanged", true, [](const TempFolder&) {}, RewriteResult::Replaced, "new"},
        {"no file, still none", false, [](const TempFolder&) {}, RewriteResult::Replaced, "new"},
        {"saved as a new copy", true,
         [](const TempFolder& folder) {
             folder.Write("saved", "saved");
             // QDir::rename may refuse a name that is taken, hence the second way of removing
             // first. Either way a.ini ends up as a different file from the one that was read.
             ASSERT_TRUE(QDir(folder.Path()).rename("saved", "a.ini") ||
                         (QFile::remove(folder.File("a.ini")) &&
                          QDir(folder.Path()).rename("saved", "a.ini")));
         },
         RewriteResult::Changed, "saved"},
        {"changed in place", true,
         [](const TempFolder& folder) { folder.Write("a.ini", "longer"); }, RewriteResult::Changed,
         "longer"},
        {"made meanwhile", false, [](const TempFolder& folder) { folder.Write("a.ini", "made"); },
         RewriteResult::Changed, "made"},
    };
    for (const auto& [how, existed, meanwhile, result, left] : cases) {
        SCOPED_TRACE(how);
        TempFolder folder;
        if (existed) {
            folder.Write("a.ini", "old");
        }
        QByteArray bytes;
        std::optional<storage::FileIdentity> read;
        // A missing file must be told apart from one that was read, since the rewrite then expects
        // to find no file; one made meanwhile counts as a change.
        ASSERT_EQ(storage::ReadFileBytes(folder.File("a.ini"), bytes, &read),
                  existed ? storage::ReadResult::Read : storage::ReadResult::Missing);
        meanwhile(folder);
        std::optional<storage::FileIdentity> written;
        EXPECT_EQ(ReplaceAsRead(folder.File("a.ini"), "new", read, nullptr, &written), result);
        EXPECT_EQ(folder.Read("a.ini"), left);
        // The new identity is handed out only after a replacement, so a caller cannot take a
        // refused rewrite's file for its own.
        EXPECT_EQ(written.has_value(), result == RewriteResult::Replaced);
        EXPECT_EQ(Entries(folder), QStringList{"a.ini"});
    }
}
