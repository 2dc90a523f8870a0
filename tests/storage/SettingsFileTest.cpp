#include "storage/SettingsFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <functional>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include "RestrictedChild.h"
#include "TempFolder.h"
#include "storage/IniText.h"

using storage::SettingsFile;

namespace {

// An editor in a child process that saves the settings file again and again
// until told to stop. It counts the saves it completed in memory shared with
// the test.
class EditorLoop {
  public:
    struct Shared {
        std::atomic<int> completed{0};
        std::atomic<bool> stop{false};
    };

    // `save` runs in the child with the number of the save; it must use
    // nothing but system calls.
    explicit EditorLoop(const std::function<void(int)>& save) {
        void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        shared_ = new (memory) Shared;
        pid_ = fork();
        if (pid_ == 0) {
            for (int number = 1; !shared_->stop; ++number) {
                save(number);
                shared_->completed = number;
            }
            _exit(0);
        }
    }
    ~EditorLoop() {
        Stop();
        ::munmap(shared_, sizeof(Shared));
    }

    int Completed() const { return shared_->completed; }

    // Lets the save under way end, then the child.
    void Stop() {
        if (pid_ > 0) {
            shared_->stop = true;
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    static void Pause(long microseconds) {
        const timespec pause{0, microseconds * 1000};
        ::nanosleep(&pause, nullptr);
    }

  private:
    Shared* shared_ = nullptr;
    pid_t pid_ = -1;
};

class SettingsFileTest : public testing::Test {
  protected:
    TempFolder folder;
    // Only the last part of the program path counts: it is put in lower case and given the ending
    // ".ini", inside the temporary folder. "PikoMike" alone therefore names the same file.
    SettingsFile settings{folder.Path(), "/opt/x/PikoMike"};

    QByteArray Ini() const { return folder.Read("pikomike.ini"); }
    void SetIni(const QByteArray& bytes) const { folder.Write("pikomike.ini", bytes); }
    // A new copy renamed over the file, as an editor saves it.
    void SaveIni(const QByteArray& bytes) const {
        // The copy is written under another name first, so the settings path shows either the old
        // file or the complete new one. The file gets a new inode this way, unlike in
        // RewriteIniInPlace.
        folder.Write("saved.tmp", bytes);
        ASSERT_EQ(::rename(QFile::encodeName(folder.File("saved.tmp")).constData(),
                           QFile::encodeName(settings.Path()).constData()),
                  0);
    }
    // The file rewritten in place, its size kept, and its time set one
    // nanosecond past the old one: what a file system clock that ticks
    // slower than the writes leaves behind.
    void RewriteIniInPlace(const QByteArray& bytes) const {
        // The old times must be read before the write, which changes them.
        struct stat old {};
        ASSERT_EQ(::stat(QFile::encodeName(settings.Path()).constData(), &old), 0);
        // pwrite from offset 0 does not cut the file, so a shorter body would leave old bytes at
        // the end and a longer one would change the size.
        ASSERT_EQ(old.st_size, bytes.size());
        const int fd = ::open(QFile::encodeName(settings.Path()).constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, bytes.constData(), size_t(bytes.size()), 0), bytes.size());
        timespec times[2] = {old.st_atim, old.st_mtim};
        // The nanoseconds must stay below 1000000000 to be valid for futimens. 999999999 wraps to
        // 0, which still differs from the old time.
        times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
        // Has to follow the write, which would otherwise set the time to the present moment and
        // make the change easy to see.
        EXPECT_EQ(::futimens(fd, times), 0);
        ::close(fd);
    }

    // A settings file of `count` registered pages.
    static QByteArray PageSections(int count) {
        // No blank line separates the sections and the last line is terminated, so a section or
        // key added at the end follows directly and the expected bytes are a plain concatenation.
        QByteArray text;
        for (int page = 0; page < count; ++page) {
            text += "[page " + QByteArray::number(page) + "]\r\nURL=http://example.test/" +
                    QByteArray::number(page) + "\r\nINTERVAL=10\r\n";
        }
        return text;
    }
};

}  // namespace

TEST_F(SettingsFileTest, FileIsNamedAfterTheProgramInLowerCase) {
    EXPECT_EQ(settings.Path(), folder.Path() + "pikomike.ini");
    // An ending in the program's name is replaced, not extended to "tool.bin.ini".
    EXPECT_EQ(SettingsFile(folder.Path(), "tool.bin").Path(), folder.Path() + "tool.ini");
}

TEST_F(SettingsFileTest, WithoutAFileReadsGiveTheirDefaultsAndCreateNothing) {
    EXPECT_EQ(settings.ReadIni("CONF", "TIMEOUT", "10"), "10");
    EXPECT_EQ(settings.ReadIni("CONF", "AGENT", "ぴこみけ"), "ぴこみけ");
    EXPECT_EQ(settings.ReadIni("NO", "DOMAIN", ""), "");
    EXPECT_FALSE(folder.Exists("pikomike.ini"));
}

TEST_F(SettingsFileTest, FirstWriteCreatesTheFileWithOneSectionAndKey) {
    EXPECT_TRUE(settings.WriteIni("CONF", "TIMEOUT", "25"));
    EXPECT_EQ(Ini(), "[CONF]\r\nTIMEOUT=25\r\n");
    EXPECT_EQ(settings.ReadIni("conf", "timeout", "10"), "25");
}

// Several values in one write, in their order; one with a line break
// keeps all of them out.
TEST_F(SettingsFileTest, ManyValuesGoInOneWrite) {
    SetIni("[A]\r\nk=v\r\n");
    EXPECT_TRUE(settings.WriteIni(QList<SettingsFile::Value>{
        {"http://b.example/", "URL", "b"}, {"A", "k", "w"}, {"b", "x", "1"}, {"B", "X", "2"}}));
    EXPECT_EQ(Ini(), "[A]\r\nk=w\r\n[http://b.example/]\r\nURL=b\r\n[b]\r\nx=2\r\n");
    EXPECT_FALSE(settings.WriteIni(
        QList<SettingsFile::Value>{{"A", "k", "again"}, {"C", "k", "one\r\n[D]"}}));
    EXPECT_EQ(settings.ReadIni("A", "k", ""), "w");
    EXPECT_TRUE(settings.WriteIni(QList<SettingsFile::Value>{}));
}

TEST_F(SettingsFileTest, WritesAndReadsJapaneseInTheLocaleCharset) {
    EXPECT_TRUE(settings.WriteIni("ギャラリー", "URL", "http://例え.jp/画像"));
    EXPECT_EQ(settings.ReadIni("ギャラリー", "URL", ""), "http://例え.jp/画像");
}

TEST_F(SettingsFileTest, LongValuesReadBackWhole) {
    // Each round replaces the value of the same key, so the file grows from 127 characters to 10
    // MB. A reader with a fixed buffer would cut the longer values.
    for (int length : {127, 128, 130, 4096, 10 * 1024 * 1024}) {
        const QString value(length, 'v');
        EXPECT_TRUE(settings.WriteIni("P", "URL", value));
        EXPECT_EQ(settings.ReadIni("P", "URL", ""), value) << length;
    }
}

TEST_F(SettingsFileTest, LineBreaksAreNeverWritten) {
    SetIni("[A]\r\nk=v\r\n");
    // Written as given, this value would end its line early and open a section [B]. Names are
    // refused for the same reason, also the new name of a rename, and a refused call leaves the
    // bytes untouched.
    EXPECT_FALSE(settings.WriteIni("A", "k", "one\r\n[B]\r\nk=two"));
    EXPECT_FALSE(settings.WriteIni("A", "k", "x\ny"));
    EXPECT_FALSE(settings.WriteIni("A\r", "k", "v"));
    EXPECT_FALSE(settings.WriteIni("A", "k\n", "v"));
    EXPECT_FALSE(settings.RenameIniSection("A", "B]\r\n[C"));
    EXPECT_EQ(Ini(), "[A]\r\nk=v\r\n");
}

TEST_F(SettingsFileTest, BrokenFileStillReadsAndKeepsItsBytesOnWrite) {
    // The length of 28 is given because the bytes start with a NUL. They hold no section header,
    // so they stand before the first section and a write to [CONF] has to carry them over
    // unchanged.
    const QByteArray garbage("\x00\xff\xfe\x01=\x80\r\nno equals here\r\n\xc3(\r\n", 28);
    SetIni(garbage + "[CONF]\r\nEXT=jpg\r\n");
    EXPECT_EQ(settings.ReadIni("CONF", "EXT", ""), "jpg");
    // A line without "=" is no key, so the default comes back.
    EXPECT_EQ(settings.ReadIni("CONF", "no equals here", "d"), "d");
    EXPECT_TRUE(settings.WriteIni("CONF", "EXT", "png"));
    EXPECT_EQ(Ini(), garbage + "[CONF]\r\nEXT=png\r\n");
}

TEST_F(SettingsFileTest, RandomBytesAndHugeLinesReadWhatIsThereAndWritesKeepTheRest) {
    // The fixed seed gives the same noise in every run, so a failure can be repeated.
    QRandomGenerator random(7);
    QByteArray noise(1 << 20, '\0');
    for (char& byte : noise) {
        byte = char(random.bounded(256));
    }
    SetIni(noise);
    EXPECT_EQ(settings.ReadIni("CONF", "TIMEOUT", "10"), "10");
    EXPECT_TRUE(settings.WriteIni("CONF", "TIMEOUT", "5"));
    EXPECT_EQ(settings.ReadIni("CONF", "TIMEOUT", "10"), "5");
    EXPECT_TRUE(Ini().startsWith(noise));
    EXPECT_TRUE(Ini().endsWith("\r\n[CONF]\r\nTIMEOUT=5\r\n"));
    // The new text is the line end that closes the noise, the header and the key line: 2 + 8 + 11
    // = 21 bytes, within the bound of 22.
    EXPECT_LE(Ini().size(), noise.size() + 22);
    EXPECT_TRUE(settings.DeleteIniSection("CONF"));
    // Compared by its start only, because the line end put after the noise need not go away with
    // the section.
    EXPECT_TRUE(Ini().startsWith(noise));
    EXPECT_EQ(settings.ReadIni("CONF", "TIMEOUT", "10"), "10");

    // Lines of 10 MB, one of them an unclosed section header, between two
    // sections.
    const QByteArray huge(10 * 1024 * 1024, 'x');
    // The unclosed "[" line is no header, so it counts as one more line of [A] and [B] is still
    // found behind it. The text stops after "k=", so the value is all that may differ after the
    // write.
    const QByteArray around = "[A]\r\nk=v\r\n" + huge + "\r\n[" + huge + "\r\n[B]\r\nk=";
    SetIni(around + "w\r\n");
    EXPECT_EQ(settings.ReadIni("A", "k", ""), "v");
    EXPECT_EQ(settings.ReadIni("B", "k", ""), "w");
    EXPECT_TRUE(settings.WriteIni("B", "k", "z"));
    EXPECT_EQ(Ini(), around + "z\r\n");
}

TEST_F(SettingsFileTest, RenameChangesHeaderLinesOnly) {
    // "NOTE=[Old]" stays because the header must be the whole line, and "[old]" because its case
    // differs. The lone LF after the note and the missing end of the last line show that a rename
    // evens out line ends.
    SetIni("[Old]\r\nURL=http://a/\r\nNOTE=[Old]\n[old]\r\n[Other]\r\nk=v");
    EXPECT_TRUE(settings.RenameIniSection("Old", "New"));
    // Exact, case-sensitive header match; every line ends in CR LF and one
    // more CR LF follows.
    EXPECT_EQ(Ini(), "[New]\r\nURL=http://a/\r\nNOTE=[Old]\r\n[old]\r\n[Other]\r\nk=v\r\n\r\n");
}

TEST_F(SettingsFileTest, RenameOntoAnExistingNameLeavesTwoSectionsAndTheFirstWins) {
    SetIni("[A]\r\nk=from a\r\n[B]\r\nk=from b\r\n");
    EXPECT_TRUE(settings.RenameIniSection("B", "A"));
    EXPECT_EQ(Ini(), "[A]\r\nk=from a\r\n[A]\r\nk=from b\r\n\r\n");
    // The renamed section is still in the file, but its "k" is hidden behind the first [A].
    EXPECT_EQ(settings.ReadIni("A", "k", ""), "from a");
}

TEST_F(SettingsFileTest, RenameWithoutAFileFailsAndCreatesNothing) {
    // A rename needs a file to work on, whereas deleting a section from a missing file counts as
    // done.
    EXPECT_FALSE(settings.RenameIniSection("A", "B"));
    EXPECT_FALSE(folder.Exists("pikomike.ini"));
}

TEST_F(SettingsFileTest, DeleteRemovesTheSectionAndToleratesMissingOnes) {
    EXPECT_TRUE(settings.DeleteIniSection("A"));  // no file yet
    EXPECT_FALSE(folder.Exists("pikomike.ini"));
    SetIni("[A]\r\nk=1\r\n[B]\r\nk=2\r\n");
    // A section that is not there is a success too, and the bytes stay the same: unlike a rename,
    // this adds no empty line.
    EXPECT_TRUE(settings.DeleteIniSection("nothing"));
    EXPECT_EQ(Ini(), "[A]\r\nk=1\r\n[B]\r\nk=2\r\n");
    EXPECT_TRUE(settings.DeleteIniSection("a"));
    EXPECT_EQ(Ini(), "[B]\r\nk=2\r\n");
    EXPECT_EQ(settings.ReadIni("A", "k", "gone"), "gone");
}

TEST_F(SettingsFileTest, AFileThatIsAFolderGivesDefaultsAndFailedWrites) {
    ASSERT_TRUE(QDir(folder.Path()).mkdir("pikomike.ini"));
    EXPECT_EQ(settings.ReadIni("CONF", "TIMEOUT", "10"), "10");
    EXPECT_FALSE(settings.WriteIni("CONF", "TIMEOUT", "5"));
    // A missing file holds no section and lets the delete succeed, but a path that cannot be read
    // as a file is a failure, as its content is unknown.
    EXPECT_FALSE(settings.DeleteIniSection("CONF"));
    EXPECT_FALSE(settings.RenameIniSection("CONF", "X"));
}

TEST_F(SettingsFileTest, FailedWritesLeaveTheOldFileWhole) {
    const QByteArray old = "[CONF]\r\nTIMEOUT=10\r\n[A]\r\nk=v\r\n";
    // The mode set next lets every user read the file, so in the child the old text can be read
    // and it is the write that fails.
    SetIni(old);
    ::chmod(settings.Path().toLocal8Bit().constData(), 0644);
    const QString big(100000, 'x');
    EXPECT_FALSE(
        InRestrictedChild(folder.Path(), [&] { return settings.WriteIni("CONF", "T", big); }));
    EXPECT_FALSE(InRestrictedChild(folder.Path(), [&] { return settings.DeleteIniSection("A"); }));
    EXPECT_FALSE(
        InRestrictedChild(folder.Path(), [&] { return settings.RenameIniSection("A", "B"); }));
    EXPECT_EQ(Ini(), old);
    // Hidden files are listed so that a forgotten part file would show up.
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"pikomike.ini"});
}

// The file-size limit refuses the write halfway, as a full disk does: the
// change is small, so its bytes fail only when they leave the buffers.
TEST_F(SettingsFileTest, AWriteRefusedHalfwayKeepsTheOldBytesAndIsReported) {
    // Each section takes 10 + 27 + 13 = 50 bytes, so the file has 350. The whole file is written
    // anew even for one small key, which puts the write far above the limit of 64.
    const QByteArray old = PageSections(7);
    SetIni(old);
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{64, 64};
        setrlimit(RLIMIT_FSIZE, &small);
        QString reported;
        // The report runs in the child and sets the child's own variable, so the child has to
        // judge it and pass the verdict on as its exit code. Only the path is checked, because the
        // wording of the reason depends on the system.
        settings.SetFailureReport(
            [&](const QString& path, const QString& reason) { reported = path + " " + reason; });
        const bool written = settings.WriteIni("CONF", "TIMEOUT", "10");
        _exit(!written && reported.startsWith(settings.Path()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must fail and be reported";
    EXPECT_EQ(Ini(), old);
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"pikomike.ini"});
}

TEST_F(SettingsFileTest, AFailureIsReportedOnceUntilAWriteSucceedsAgain) {
    QStringList reports;
    settings.SetFailureReport([&](const QString& path, const QString&) { reports << path; });
    ASSERT_TRUE(QDir(folder.Path()).mkdir("pikomike.ini"));  // a folder cannot be rewritten
    EXPECT_FALSE(settings.WriteIni("CONF", "TIMEOUT", "10"));
    // The second failure in a row is silent, so the list still holds one path.
    EXPECT_FALSE(settings.WriteIni("CONF", "AGENT", "x"));
    EXPECT_EQ(reports, QStringList{settings.Path()});
    ASSERT_TRUE(QDir(folder.Path()).rmdir("pikomike.ini"));
    // This success arms the report again, which is why the failure after the next mkdir is the
    // second entry.
    EXPECT_TRUE(settings.WriteIni("CONF", "TIMEOUT", "10"));
    // The new file has to leave the name free before a folder can take it.
    ASSERT_TRUE(QDir(folder.Path()).rename("pikomike.ini", "moved"));
    ASSERT_TRUE(QDir(folder.Path()).mkdir("pikomike.ini"));
    EXPECT_FALSE(settings.WriteIni("CONF", "TIMEOUT", "10"));
    EXPECT_EQ(reports.size(), 2);
}

// The parsed copy kept between calls gives way to every change of the file,
// also one that keeps its size within the same second; a write then starts
// from the changed file, never from the copy.
TEST_F(SettingsFileTest, ReadsAndWritesSeeEveryChangeOfTheFile) {
    const QByteArray before = PageSections(20) + "[CONF]\r\nTIMEOUT=10\r\n";
    const QByteArray after = PageSections(20) + "[CONF]\r\nTIMEOUT=25\r\n";
    const SettingsFile other(folder.Path(), "PikoMike");
    const struct {
        const char* how;
        std::function<void()> change;
    } changes[] = {
        {"written through another object",
         [&] { EXPECT_TRUE(other.WriteIni("conf", "timeout", "25")); }},
        {"saved by an editor", [&] { SaveIni(after); }},
        {"rewritten in place", [&] { RewriteIniInPlace(after); }},
        {"saved by an editor while another name keeps the old file",
         [&] {
             ASSERT_EQ(::link(QFile::encodeName(settings.Path()).constData(),
                              QFile::encodeName(folder.File("kept.ini")).constData()),
                       0);
             SaveIni(after);
         }},
        {"deleted and written anew",
         [&] {
             ASSERT_TRUE(QFile::remove(settings.Path()));
             SetIni(after);
         }},
    };
    for (const auto& [how, change] : changes) {
        QFile::remove(folder.File("kept.ini"));
        SaveIni(before);
        ASSERT_EQ(settings.ReadIni("CONF", "TIMEOUT", ""), "10") << how;
        ASSERT_EQ(other.ReadIni("CONF", "TIMEOUT", ""), "10") << how;
        change();
        EXPECT_EQ(settings.ReadIni("CONF", "TIMEOUT", ""), "25") << how;
        EXPECT_TRUE(settings.WriteIni("CONF", "EXT", "png")) << how;
        EXPECT_EQ(Ini(), after + "EXT=png\r\n") << how;
        EXPECT_EQ(other.ReadIni("CONF", "EXT", ""), "png") << how;
    }
}

// The file behind a link is looked for through the link at every read, so a
// link turned to another file is read there at once.
TEST_F(SettingsFileTest, ALinkTurnedToAnotherFileIsReadThere) {
    folder.Write("first.ini", "[CONF]\r\nTIMEOUT=10\r\n");
    folder.Write("second.ini", "[CONF]\r\nTIMEOUT=25\r\n");
    const QByteArray path = QFile::encodeName(settings.Path());
    ASSERT_EQ(::symlink("first.ini", path.constData()), 0);
    ASSERT_EQ(settings.ReadIni("CONF", "TIMEOUT", ""), "10");
    ASSERT_EQ(::unlink(path.constData()), 0);
    ASSERT_EQ(::symlink("second.ini", path.constData()), 0);
    EXPECT_EQ(settings.ReadIni("CONF", "TIMEOUT", ""), "25");
}

// A page scan stores its page's name at every scan: once it is there, the
// file is neither rewritten nor synced again.
TEST_F(SettingsFileTest, AWriteOfTheStoredValueLeavesTheFileAlone) {
    ASSERT_TRUE(settings.WriteIni("http://a.example/", "URL", "gallery"));
    struct stat written {};
    ASSERT_EQ(::stat(QFile::encodeName(settings.Path()).constData(), &written), 0);
    // Returns true although nothing is written: the result says that the value is stored, not that
    // the file changed.
    EXPECT_TRUE(settings.WriteIni("HTTP://A.EXAMPLE/", "url", "gallery"));
    struct stat again {};
    ASSERT_EQ(::stat(QFile::encodeName(settings.Path()).constData(), &again), 0);
    EXPECT_EQ(again.st_ino, written.st_ino);  // a rewrite renames a new file over it
    EXPECT_EQ(Ini(), "[http://a.example/]\r\nURL=gallery\r\n");
    // A different value must still reach the file after a write was skipped.
    EXPECT_TRUE(settings.WriteIni("http://a.example/", "URL", "renamed"));
    EXPECT_EQ(Ini(), "[http://a.example/]\r\nURL=renamed\r\n");
}

// An editor saves the file (a new copy renamed over it) again and again
// while the program changes one key: every write must start from a whole
// copy, never from "no file", so no write shortens the file; and no write may
// undo a save of the editor's (its own section [EDIT] counts the saves).
TEST_F(SettingsFileTest, OutsideSavesDuringWritesNeverShortenTheFile) {
    const QByteArray full = PageSections(100) + "[EDIT]\r\nN=";
    SetIni(full + "0\r\n");
    const QByteArray temporary = QFile::encodeName(folder.File("editor.tmp"));
    const QByteArray target = QFile::encodeName(settings.Path());
    EditorLoop editor([&](int number) {
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            char line[16];
            const int length = std::snprintf(line, sizeof line, "%d\r\n", number);
            [[maybe_unused]] ssize_t n = ::write(fd, full.constData(), size_t(full.size()));
            n = ::write(fd, line, size_t(length));
            ::close(fd);
            ::rename(temporary.constData(), target.constData());
        }
        EditorLoop::Pause(number % 7 * 100);
    });
    int shortened = 0;
    int undone = 0;
    int stored = 0;
    for (int round = 0; round < 2000; ++round) {
        const int saved = editor.Completed();
        stored += settings.WriteIni("CONF", "TIMEOUT", QString::number(round));
        const QByteArray now = Ini();
        if (now.count("[page ") < 100) {
            ++shortened;
        }
        const auto edit = storage::ini::ParsedText(now).FindValue("EDIT", "N");
        if (!edit || edit->toInt() < saved) {
            ++undone;
        }
    }
    editor.Stop();
    EXPECT_EQ(shortened, 0);
    EXPECT_EQ(undone, 0);
    EXPECT_GT(stored, 0);
}

// An editor that saves the file in place (empties it, then writes it anew in
// two pieces) while the program changes one key: no write may be made of
// the file halfway, so no page or setting of the editor's is ever lost. The
// editor's text has no [CONF], so a file that holds [CONF] was the program's.
TEST_F(SettingsFileTest, AnEditorSavingInPlaceDuringWritesLosesNothing) {
    const QByteArray full = PageSections(100) + "[Default]\r\nSavePath=%App%\\saved\r\n";
    SetIni(full);
    ASSERT_EQ(settings.ReadIni("Default", "SavePath", ""), "%App%\\saved");
    const QByteArray target = QFile::encodeName(settings.Path());
    const qsizetype half = full.size() / 2;
    EditorLoop editor([&](int number) {
        const int fd = ::open(target.constData(), O_WRONLY | O_TRUNC);
        if (fd >= 0) {
            [[maybe_unused]] ssize_t n = ::write(fd, full.constData(), size_t(half));
            EditorLoop::Pause(300);
            n = ::write(fd, full.constData() + half, size_t(full.size() - half));
            ::close(fd);
        }
        EditorLoop::Pause(1000 + number % 5 * 1000);
    });
    int lost = 0;
    int stored = 0;
    for (int round = 0; round < 1000; ++round) {
        stored += settings.WriteIni("CONF", "TIMEOUT", QString::number(round));
        const QByteArray now = Ini();
        if (now.contains("[CONF]") && !now.startsWith(full)) {
            ++lost;
        }
    }
    editor.Stop();
    EXPECT_EQ(lost, 0);
    EXPECT_GT(stored, 0);
    const QByteArray last = Ini();
    EXPECT_TRUE(last.startsWith(full)) << last.left(200).toStdString();
}

// A settings file kept elsewhere and linked into the program folder (as a
// user of a dotfiles folder does), also through a relative link and a chain
// of two: every change goes to the file the link names, rewritten beside it,
// and the link stays a link. A link to a file not made yet makes it there.
TEST_F(SettingsFileTest, ALinkedFileIsRewrittenWhereItPoints) {
    TempFolder dotfiles;
    ASSERT_TRUE(QDir(dotfiles.Path()).mkdir("conf"));
    const QString kept = dotfiles.File("conf/pikomike.ini");
    const QString relative = QDir(folder.Path()).relativeFilePath(kept);
    const struct {
        const char* how;
        std::function<void()> link;
    } links[] = {
        {"absolute", [&] { ASSERT_TRUE(QFile::link(kept, settings.Path())); }},
        {"relative",
         [&] {
             ASSERT_EQ(::symlink(QFile::encodeName(relative).constData(),
                                 QFile::encodeName(settings.Path()).constData()),
                       0);
         }},
        {"chain",
         [&] {
             ASSERT_TRUE(QFile::link(kept, dotfiles.File("second")));
             ASSERT_TRUE(QFile::link(dotfiles.File("second"), settings.Path()));
         }},
    };
    for (const auto& [how, link] : links) {
        SCOPED_TRACE(how);
        QFile::remove(settings.Path());
        QFile::remove(dotfiles.File("second"));
        QFile::remove(kept);
        link();
        ASSERT_TRUE(settings.WriteIni("CONF", "TIMEOUT", "25"));  // the link's file is made
        ASSERT_TRUE(settings.WriteIni("A", "k", "v"));
        ASSERT_TRUE(settings.RenameIniSection("A", "B"));
        ASSERT_TRUE(settings.DeleteIniSection("CONF"));
        EXPECT_TRUE(QFileInfo(settings.Path()).isSymLink());
        EXPECT_EQ(dotfiles.Read("conf/pikomike.ini"), "[B]\r\nk=v\r\n\r\n");
        EXPECT_EQ(settings.ReadIni("B", "k", ""), "v");
        EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{"pikomike.ini"});
        EXPECT_EQ(QDir(dotfiles.Path() + "conf").entryList(QDir::Files | QDir::Hidden),
                  QStringList{"pikomike.ini"});
    }
}
