#include "storage/PageList.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <functional>
#include <tuple>

#include "RestrictedChild.h"
#include "TempFolder.h"
#include "platform/core/LocaleText.h"

using storage::PageList;

namespace {

class PageListTest : public testing::Test {
  protected:
    // The folder must stay declared before the list, because members are initialised in this order
    // and the list takes its path from the folder.
    TempFolder folder;
    PageList pages{folder.Path()};

    QByteArray File() const { return folder.Read("config.txt"); }
    // Puts the command word first and lets tests omit the names: AccessPageList itself takes from,
    // to, word, text, and only "REP" tests fill in the first two.
    QString Do(const QString& word, const QString& text, const QString& from = {},
               const QString& to = {}) const {
        return pages.AccessPageList(from, to, word, text);
    }
};

}  // namespace

TEST_F(PageListTest, GetOnAMissingFileIsEmptyAndCreatesNothing) {
    EXPECT_EQ(Do("GET", ""), "");
    EXPECT_FALSE(folder.Exists("config.txt"));
}

TEST_F(PageListTest, NewCreatesTheFileAndEveryRewriteAddsAnEmptyLine) {
    EXPECT_EQ(Do("NEW", "Pics"), "");
    EXPECT_EQ(File(), "Pics\r\n\r\n");
    EXPECT_EQ(Do("NEW", "Gallery A"), "");
    // The empty line left by the first "NEW" is read back as a line of its own, so the second name
    // comes after it and is followed by a new empty line.
    EXPECT_EQ(File(), "Pics\r\n\r\nGallery A\r\n\r\n");
    EXPECT_EQ(Do("GET", ""), "Pics\r\n\r\nGallery A\r\n\r\n");
}

TEST_F(PageListTest, WriteReplacesTheWholeFile) {
    folder.Write("config.txt", "old\r\n");
    EXPECT_EQ(Do("WRITE", "Pics\r\nNews\r\n"), "");
    EXPECT_EQ(File(), "Pics\r\nNews\r\n\r\n");
}

TEST_F(PageListTest, RepReplacesOnlyWholeEqualLines) {
    folder.Write("config.txt", "abc\r\nabcd\r\nABC\nabc");
    EXPECT_EQ(Do("REP", "", "abc", "xyz"), "");
    // Line ends are evened out as well: the lone LF after "ABC" becomes CR LF and the unterminated
    // last line gets one. "abcd" and "ABC" stay because the comparison covers the whole line and
    // letter case.
    EXPECT_EQ(File(), "xyz\r\nabcd\r\nABC\r\nxyz\r\n\r\n");
}

TEST_F(PageListTest, RepOfAnUnknownNameRewritesTheSameLinesWithOneMoreEmptyLine) {
    folder.Write("config.txt", "Pics\r\n\r\n");
    Do("REP", "", "nope", "xyz");
    EXPECT_EQ(File(), "Pics\r\n\r\n\r\n");
}

TEST_F(PageListTest, AnUnknownWordRewritesTheLinesAsReadWithOneMoreEmptyLine) {
    folder.Write("config.txt", "Pics\nNews");
    EXPECT_EQ(Do("SORT", "ignored"), "");
    EXPECT_EQ(File(), "Pics\r\nNews\r\n\r\n");
}

// A failed write leaves the old list whole, no temporary file beside it, and
// is reported once: here the folder cannot be written, or the file-size
// limit refuses the bytes halfway, as a full disk does.
TEST_F(PageListTest, AFailedRewriteLeavesTheOldListWholeAndIsReported) {
    folder.Write("config.txt", "Pics\r\n");
    int reports = 0;
    // A report for a wrong path adds 100, so a count of 1 proves exactly one report, and for this
    // list.
    pages.SetFailureReport(
        [&](const QString& path, const QString&) { reports += path == pages.Path() ? 1 : 100; });
    const auto failsAndIsReported = [&](const std::function<void()>& rewrite) {
        // The rewrite is captured by copy because the parameter is gone once the outer lambda
        // returns, while the counter outlives both and can be taken by reference.
        return [&, rewrite] {
            rewrite();
            return reports == 1;
        };
    };
    EXPECT_TRUE(InRestrictedChild(folder.Path(), failsAndIsReported([&] { Do("NEW", "News"); })));
    EXPECT_TRUE(
        InRestrictedChild(folder.Path(), failsAndIsReported([&] { Do("WRITE", "Other"); })));
    EXPECT_TRUE(
        InRestrictedChild(folder.Path(), failsAndIsReported([&] { pages.RemoveLines("Pics"); })));
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        // Both rewrites exceed 8 bytes: "NEW" needs 6 + 6 + 2 = 14 and "REP" 10 + 2 = 12. Two
        // failures in a row must still give a single report.
        const rlimit small{8, 8};
        setrlimit(RLIMIT_FSIZE, &small);
        Do("NEW", "News");
        Do("REP", "", "Pics", "Pictures");
        _exit(reports == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(File(), "Pics\r\n");
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.txt"});
}

// A list that exists but cannot be read is never rewritten as if it were
// empty, which would leave only the new name. The child runs as another
// user when we are root, for whom the folder stays writable.
TEST_F(PageListTest, AListThatCannotBeReadIsNotRewritten) {
    folder.Write("config.txt", "Pics\r\n");
    ASSERT_TRUE(QFile::setPermissions(folder.File("config.txt"), QFileDevice::WriteOwner));
    ::chmod(QFile::encodeName(folder.Path()).constData(), 0777);
    const pid_t pid = fork();
    if (pid == 0) {
        // Root would read the file despite its mode. The group is changed first, because after
        // setuid the process no longer has the right to do so. Exit code 2 makes the test fail if
        // the switch does not work, instead of passing untested.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            _exit(2);
        }
        Do("NEW", "News");
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ::chmod(QFile::encodeName(folder.Path()).constData(), 0700);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::setPermissions(folder.File("config.txt"),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(File(), "Pics\r\n");
}

// Delete's rewrite of the list: the lines equal to the name go, every other
// line keeps its bytes, also those that are no text in the locale's
// character set (here a name in Shift_JIS), and the rewrite ends with one
// more CR LF as "WRITE" does.
TEST_F(PageListTest, RemoveLinesDropsTheEqualLinesAndKeepsTheOthersByteForByte) {
    const QByteArray shiftJis("\x82\xd2\x82\xb1\x82\xdd\x82\xaf\x92\xa0");  // ぴこみけ帳
    // Checks the premise: decoding and encoding this name does not give its bytes back, so a
    // rewrite that sent each line through QString would damage it.
    ASSERT_NE(platform::ToLocal(platform::FromLocal(shiftJis)), shiftJis);
    folder.Write("config.txt", "Pics\r\n\r\n" + shiftJis + "\r\nPics old\r\nPics\nPICS\r\n" +
                                   platform::ToLocal("日本語のページ") + "\r\nNews");
    EXPECT_TRUE(pages.RemoveLines("Pics"));
    // Both "Pics" lines go, whether they ended in CR LF or LF. The empty line that followed the
    // first one stays and now opens the file.
    EXPECT_EQ(File(), "\r\n" + shiftJis + "\r\nPics old\r\nPICS\r\n" +
                          platform::ToLocal("日本語のページ") + "\r\nNews\r\n\r\n");
    EXPECT_TRUE(pages.RemoveLines("日本語のページ"));
    EXPECT_EQ(File(), "\r\n" + shiftJis + "\r\nPics old\r\nPICS\r\nNews\r\n\r\n\r\n");
}

TEST_F(PageListTest, RemoveLinesOfAMissingFileWritesAnEmptyList) {
    EXPECT_TRUE(pages.RemoveLines("Pics"));
    EXPECT_EQ(File(), "\r\n");
}

TEST_F(PageListTest, RemoveLinesOfANameNoLineEqualsAddsOnlyTheEmptyLine) {
    folder.Write("config.txt", "Pics\r\nNews\r\n");
    // The bytes of this name do occur in the file, but across two lines, so no single line equals
    // it. Each of the two calls adds its empty line.
    EXPECT_TRUE(pages.RemoveLines("Pics\r\nNews"));
    EXPECT_TRUE(pages.RemoveLines("nope"));
    EXPECT_EQ(File(), "Pics\r\nNews\r\n\r\n\r\n");
}

TEST_F(PageListTest, NamesWithCommasBlanksAndQuotesStayOneLine) {
    Do("NEW", "News, daily");
    Do("NEW", " \"quoted\" name ");
    Do("NEW", "日本語のページ");
    EXPECT_EQ(Do("GET", ""), "News, daily\r\n\r\n \"quoted\" name \r\n\r\n日本語のページ\r\n\r\n");
}

TEST_F(PageListTest, NamesWithLineBreaksAreRefused) {
    Do("NEW", "Pics");
    Do("NEW", "a\r\nb");
    Do("REP", "", "Pics", "x\ny");
    // A refused name causes no rewrite at all, not even the extra empty line. Accepted, "a\r\nb"
    // would have become two entries.
    EXPECT_EQ(File(), "Pics\r\n\r\n");
}

TEST_F(PageListTest, BinaryContentAndNulsSurviveNewAndRep) {
    // The length is given because the text begins with a NUL. After "NEW" the size is 11 + 2 for
    // the missing line end + 6 for "Pics" + 2 = 21.
    const QByteArray binary("\x00\xff\x80name\r\n\x01\x02", 11);
    folder.Write("config.txt", binary);
    Do("NEW", "Pics");
    EXPECT_EQ(File(), QByteArray("\x00\xff\x80name\r\n\x01\x02\r\nPics\r\n\r\n", 21));
    Do("REP", "", "Pics", "Art");
    EXPECT_EQ(File(), QByteArray("\x00\xff\x80name\r\n\x01\x02\r\nArt\r\n\r\n\r\n", 22));
}

TEST_F(PageListTest, FolderWithoutTrailingSlashIsCompleted) {
    PageList bare(folder.Path().chopped(1));
    EXPECT_EQ(bare.Path(), folder.Path() + "config.txt");
}

// A page list linked into the program folder from elsewhere: every rewrite
// goes to the file the link names, beside it, and the link stays a link.
TEST_F(PageListTest, ALinkedListIsRewrittenWhereItPoints) {
    TempFolder dotfiles;
    ASSERT_TRUE(QFile::link(dotfiles.File("pages.txt"), pages.Path()));  // made by the first NEW
    for (const auto& [word, text, from, to] :
         {std::tuple{"NEW", "Pics", "", ""}, std::tuple{"NEW", "News", "", ""},
          std::tuple{"REP", "", "News", "Daily"}}) {
        EXPECT_EQ(Do(word, text, from, to), "") << word;
    }
    EXPECT_TRUE(pages.RemoveLines("Pics"));
    EXPECT_TRUE(QFileInfo(pages.Path()).isSymLink());
    EXPECT_EQ(dotfiles.Read("pages.txt"), "\r\nDaily\r\n\r\n\r\n\r\n");
    EXPECT_EQ(Do("WRITE", "Only"), "");
    EXPECT_TRUE(QFileInfo(pages.Path()).isSymLink());
    EXPECT_EQ(dotfiles.Read("pages.txt"), "Only\r\n");
    EXPECT_EQ(QDir(dotfiles.Path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"pages.txt"});
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{"config.txt"});
}
