/*
 * Drives a storage::PathWatch against real files in a temporary folder and checks what
 * MayHaveChanged() answers after each change. The first test walks one path through a chain of
 * changes held in a table, asking twice after each. The second covers a path that is a symbolic
 * link, where asking again does not settle the answer until the link is gone.
 */
#include "storage/PathWatch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "TempFolder.h"

namespace {

QByteArray Encoded(const QString& path) {
    return QFile::encodeName(path);
}

// The QFile closes on return, which flushes its buffer, so the bytes are in the file before the
// caller asks the watch. A failed ASSERT leaves only this helper; the calling test runs on.
void Append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Every change of what the path names is told once, whichever name it is
// made through; a change beside it is not.
TEST(PathWatch, TellsEachChangeOfWhatThePathNamesAndNothingElse) {
    TempFolder folder;
    QDir(folder.Path()).mkpath("elsewhere");
    const QString path = folder.File("down.txt");
    storage::PathWatch watch(Encoded(path));
    EXPECT_TRUE(watch.MayHaveChanged());  // nothing was looked at yet
    EXPECT_FALSE(watch.MayHaveChanged());

    // The order matters, since steps use files left by earlier ones: "other.txt" from the first is
    // appended to later, and "elsewhere/again.txt" keeps the first file alive after the path is
    // replaced.
    const struct {
        const char* what;
        std::function<void()> change;
        bool told;
    } steps[] = {
        {"another file beside it", [&] { folder.Write("other.txt", "x"); }, false},
        {"created", [&] { folder.Write("down.txt", "a\r\n"); }, true},
        {"appended to", [&] { Append(path, "b\r\n"); }, true},
        {"linked under another name",
         [&] {
             // A hard link leaves the bytes alone but raises the file's link count, and that
             // counts as a change.
             ASSERT_EQ(::link(Encoded(path).constData(),
                              Encoded(folder.File("elsewhere/again.txt")).constData()),
                       0);
         },
         true},
        {"written through that name", [&] { Append(folder.File("elsewhere/again.txt"), "c"); },
         true},
        {"its mode changed", [&] { ASSERT_EQ(::chmod(Encoded(path).constData(), 0600), 0); }, true},
        {"a file beside it written", [&] { Append(folder.File("other.txt"), "y"); }, false},
        {"replaced by a rename",
         [&] {
             // Write, remove and rename all fall between two calls, so together they must give one
             // true, then false.
             folder.Write("new.txt", "d\r\n");
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_EQ(
                 ::rename(Encoded(folder.File("new.txt")).constData(), Encoded(path).constData()),
                 0);
         },
         true},
        {"the new one appended to", [&] { Append(path, "e\r\n"); }, true},
        {"the old one written through its other name",
         [&] { Append(folder.File("elsewhere/again.txt"), "f"); }, false},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(path)); }, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(watch.MayHaveChanged(), step.told);
        EXPECT_FALSE(watch.MayHaveChanged());
    }
}

// What a link leads to may change anywhere: every call tells of a change.
TEST(PathWatch, ALinkCountsAsChangedEveryTime) {
    TempFolder folder;
    folder.Write("target.txt", "a\r\n");
    ASSERT_TRUE(QFile::link(folder.File("target.txt"), folder.File("down.txt")));
    storage::PathWatch watch(Encoded(folder.File("down.txt")));
    EXPECT_TRUE(watch.MayHaveChanged());
    EXPECT_TRUE(watch.MayHaveChanged());
    // The removal itself is told once; with no link left, the next call can answer false.
    ASSERT_TRUE(QFile::remove(folder.File("down.txt")));
    EXPECT_TRUE(watch.MayHaveChanged());
    EXPECT_FALSE(watch.MayHaveChanged());
}

}  // namespace
