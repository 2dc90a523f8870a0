#include "storage/PathProbe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <chrono>
#include <functional>
#include <thread>

#include "TempFolder.h"

namespace {

TEST(PathProbe, TellsWhatThePathNamesAfterEveryKindOfChange) {
    TempFolder folder;
    const QByteArray path = QFile::encodeName(folder.File("down.txt"));
    const QByteArray other = QFile::encodeName(folder.File("other.txt"));
    const auto append = [&](const QByteArray& bytes) {
        QFile file(folder.File("down.txt"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    const auto renameOver = [&] { ASSERT_EQ(::rename(other.constData(), path.constData()), 0); };
    const struct {
        const char* change;
        std::function<void()> make;
    } changes[] = {
        {"none yet", [] {}},
        {"made", [&] { folder.Write("down.txt", "\"a\"\r\n"); }},
        {"as it was", [] {}},
        {"appended to", [&] { append("\"b\"\r\n"); }},
        {"written in place, as long as before",
         [&] {
             QFile file(folder.File("down.txt"));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_EQ(file.write("\"c\"\r\n"), 5);
         }},
        {"replaced by a rename over it",
         [&] {
             folder.Write("other.txt", "\"d\"\r\n");
             renameOver();
         }},
        {"deleted, with another file made beside it",
         [&] {
             folder.Write("other.txt", "\"e\"\r\n");
             ASSERT_EQ(::unlink(path.constData()), 0);
         }},
        // A rename within the folder leaves it as large as it was, and may
        // fall within the tick of its last change.
        {"made by renaming that file at once", renameOver},
        {"deleted again", [&] { ASSERT_EQ(::unlink(path.constData()), 0); }},
        // The folder as it is now is trusted once its last change is a tick
        // old; the rename then changes only its times.
        {"still missing, another file made beside it a while ago",
         [&] {
             folder.Write("other.txt", "\"f\"\r\n");
             std::this_thread::sleep_for(std::chrono::milliseconds(30));
         }},
        {"made by renaming that file after that", renameOver},
    };
    storage::PathProbe probe(path);
    for (const auto& each : changes) {
        SCOPED_TRACE(each.change);
        each.make();
        const std::optional<storage::FileIdentity> now = storage::IdentityOf(path);
        EXPECT_EQ(probe.Identity(), now);
        EXPECT_EQ(probe.Identity(), now);  // looked at again, unchanged
    }
    EXPECT_FALSE(storage::IdentityOf(other));
}

}  // namespace
