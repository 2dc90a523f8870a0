#include "dispatch/OwnFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "TempFolder.h"

namespace {

// Every spelling of an own file is refused; names beside it are not.
TEST(OwnFiles, AnOwnFileIsFoundUnderEverySpellingAndNothingElseIs) {
    TempFolder folder;
    QDir(folder.Path()).mkpath("real");
    QDir(folder.Path()).mkpath("parts");
    folder.Write("real/settings.ini", "settings");
    folder.Write("config.txt", "pages");
    ASSERT_TRUE(QFile::link(folder.File("real/settings.ini"), folder.File("pikomike.ini")));
    ASSERT_TRUE(QFile::link(folder.Path(), folder.File("again")));
    ASSERT_TRUE(QFile::link(folder.File("parts"), folder.File("partlink")));
    ASSERT_TRUE(QFile::link(folder.File("config.txt"), folder.File("pointer.txt")));
    ASSERT_EQ(::link(QFile::encodeName(folder.File("config.txt")).constData(),
                     QFile::encodeName(folder.File("hard.txt")).constData()),
              0);
    const QStringList own = {folder.File("pikomike.ini"), folder.File("config.txt"),
                             folder.File("parts/"), ""};
    const std::pair<QString, bool> cases[] = {
        {"config.txt", true},
        {"again/config.txt", true},
        {"real/../config.txt", true},
        {"missing/../config.txt", true},
        {"hard.txt", true},  // the same file under another name
        {"pikomike.ini", true},
        {"real/settings.ini", true},  // where the settings file leads
        {"again/real/settings.ini", true},
        {"parts/1.part", true},
        {"parts/new/2.part", true},
        {"partlink/1.part", true},
        {"parts", true},
        // A link named like a file is replaced itself, never written through.
        {"pointer.txt", false},
        {"config.txt.bak", false},
        {"Config.txt", false},
        {"real/config.txt", false},
        {"parts2/1.part", false},
        {"real/pikomike.ini", false},
    };
    const dispatch::OwnFiles ownFiles(own);
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(ownFiles.Holds(folder.File(path)), expected) << path.toStdString();
        // Asked again, from what it keeps of the folder.
        EXPECT_EQ(ownFiles.Holds(folder.File(path)), expected) << path.toStdString();
    }
    // A path from the working folder.
    EXPECT_TRUE(ownFiles.Holds(QDir::current().relativeFilePath(folder.File("config.txt"))));
    // Before a rename that cannot replace a file only the names count: a
    // file found there is asked about again before it is replaced.
    constexpr auto kFreeName = dispatch::OwnFiles::Saving::IntoFreeName;
    EXPECT_FALSE(ownFiles.Holds(folder.File("hard.txt"), kFreeName));
    EXPECT_TRUE(ownFiles.Holds(folder.File("again/config.txt"), kFreeName));
    EXPECT_TRUE(ownFiles.Holds(folder.File("partlink/1.part"), kFreeName));
}

}  // namespace
