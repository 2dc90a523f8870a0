#include "storage/AppFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "QStringPrinter.h"
#include "TempFolder.h"

namespace {

QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

// What a killed run left is removed; nothing else of the folder is, not even
// what only looks like a part file.
TEST(PartFolder, OnlyTheFilesOfThePartWritersNamesAreRemoved) {
    const TempFolder folder;
    const QString parts = storage::PartFolderOf(folder.Path());
    ASSERT_TRUE(QDir().mkpath(parts + "3.part"));  // a folder of a part file's name
    folder.Write("parts/3.part/1.part", "inside");
    folder.Write("outside.jpg", "kept");
    ASSERT_TRUE(QFile::link(folder.File("outside.jpg"), parts + "5.part"));
    for (const char* name :
         {"1.part", "42.part", "18446744073709551615.part", "notes.part", "0.part", "01.part",
          "7.part.bak", "7.parts", ".part", "x7.part", "7.PART", "-1.part"}) {
        folder.Write(QString("parts/") + name, "body");
    }

    storage::PreparePartFolder(parts);
    EXPECT_EQ(Entries(parts),
              QStringList({"-1.part", ".part", "0.part", "01.part", "3.part", "5.part", "7.PART",
                           "7.part.bak", "7.parts", "notes.part", "x7.part"}));
    EXPECT_EQ(folder.Read("parts/3.part/1.part"), "inside");
    EXPECT_EQ(folder.Read("outside.jpg"), "kept");
}

// A link in the part folder's place is never followed: the folder it points
// to keeps its files, and the link goes, so that the part files are made in
// a real folder. A folder of another user's is left as it is.
TEST(PartFolder, ALinkOrAnotherUsersFolderIsNeverEmptied) {
    const TempFolder folder;
    const TempFolder elsewhere;
    elsewhere.Write("1.part", "theirs");
    elsewhere.Write("2.part", "theirs");
    const QString parts = storage::PartFolderOf(folder.Path());
    ASSERT_TRUE(QFile::link(elsewhere.Path(), folder.File("parts")));

    storage::PreparePartFolder(parts);
    EXPECT_EQ(Entries(elsewhere.Path()), QStringList({"1.part", "2.part"}));
    EXPECT_FALSE(QFileInfo(folder.File("parts")).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(folder.File("parts")));

    if (geteuid() != 0) {
        GTEST_SKIP() << "giving a folder to another user needs root";
    }
    ASSERT_TRUE(QDir().mkpath(parts));
    folder.Write("parts/1.part", "theirs");
    ASSERT_EQ(::chown(QFile::encodeName(parts).constData(), 65534, 65534), 0);
    storage::PreparePartFolder(parts);
    EXPECT_EQ(Entries(parts), QStringList({"1.part"}));
}
