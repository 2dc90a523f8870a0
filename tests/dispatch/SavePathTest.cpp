#include "dispatch/SavePath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>

#include "TempFolder.h"

using dispatch::ExpandSavePathTemplate;
using dispatch::FileNameFromAddress;
using dispatch::SaveDownload;

namespace {

const QDateTime kTime(QDate(2026, 3, 7), QTime(9, 5, 42));
const dispatch::Clock kNow = [] { return kTime; };

// A body as a transfer leaves it: a part file in the folder's parts/.
platform::BodyFile Part(const TempFolder& folder, const QByteArray& bytes) {
    // Counts across all tests, so no two bodies made in this process share a part file name.
    static int number = 0;
    QDir().mkpath(folder.File("parts"));
    const QString name = QStringLiteral("parts/%1.part").arg(++number);
    folder.Write(name, bytes);
    return platform::BodyFile(folder.File(name), bytes.size());
}

// Saves `body` as the dispatcher does, with no own files to keep clear of.
dispatch::SaveResult Save(const TempFolder& folder, const QString& address,
                          const platform::BodyFile& body, const QString& title,
                          const QString& savePathTemplate) {
    dispatch::UnmarkedSaves unmarked;
    return SaveDownload(
        address, {}, body,
        dispatch::SavePathOf(address, title, savePathTemplate, folder.Path(), kNow),
        [](const QString&, dispatch::OwnFiles::Saving) { return false; }, unmarked);
}

}  // namespace

TEST(SavePath, FileNameIsTheLastSegmentOfTheAddress) {
    // The last slash or backslash decides, even one inside a query: "a.jpg?x=1&y=/z" gives "z". An
    // empty last segment, "." and ".." become index.html, and percent escapes stay as they are.
    const std::pair<QString, QString> cases[] = {
        {"http://a.example/pics/photo.jpg", "photo.jpg"},
        {"http://a.example/pics/", "index.html"},
        {"http://a.example/a.jpg?x=1&y=/z", "z"},
        {"http://a.example/a.jpg?x=1", "a.jpg?x=1"},
        {"http://a.example/dir\\b.png", "b.png"},
        {"no-separator.gif", "no-separator.gif"},
        {"http://a.example/%E5%86%99.jpg#top", "%E5%86%99.jpg#top"},
        {"http://a.example/x/..", "index.html"},
        {"http://a.example/x/.", "index.html"},
    };
    for (const auto& [address, name] : cases) {
        EXPECT_EQ(FileNameFromAddress(address), name) << address.toStdString();
    }
}

TEST(SavePath, TemplateTokensExpandInOrderAndTitlesStayLiteral) {
    struct Case {
        QString pattern, title, expected;
    };
    // Backslashes in the template become slashes, but a slash in a title becomes a full-width one,
    // so "a/../../etc" stays a single folder name. Tokens match by exact case, and a lone percent
    // sign is left alone.
    const Case cases[] = {
        {"%App%\\%Month%_%Day%", "", "/opt/piko/03_07"},
        {"%App%\\%Year%\\%Month%\\%Day%_%Hour%%Min%\\", "", "/opt/piko/2026/03/07_0905/"},
        {"%App%\\%Title%\\", "%Day% gallery", "/opt/piko/%Day% gallery/"},
        {"%App%\\%Title%\\", "a/../../etc", "/opt/piko/a／..／..／etc/"},
        {"%App%\\%Title%\\", "..", "/opt/piko/．．/"},
        // An empty title still names its folder; without it the ".." would
        // climb out of the program's folder.
        {"%App%\\%Title%\\", "", "/opt/piko/_/"},
        {"%App%\\%Title%\\..\\x\\", QString(QChar(0)), "/opt/piko/_/../x/"},
        {"%App%\\%month%_%DAY%", "", "/opt/piko/%month%_%DAY%"},
        {"saves\\%Day%", "", "saves/07"},
        {"100%\\%App%", "", "100%//opt/piko"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExpandSavePathTemplate(c.pattern, "/opt/piko/", c.title, kNow), c.expected)
            << c.pattern.toStdString();
    }
    // "/opt/piko/" loses its closing slash in the cases above, but a bare "/" keeps it, so the
    // separator after the token adds a second one.
    EXPECT_EQ(ExpandSavePathTemplate("%App%\\x", "/", "", kNow), "//x");
    // A token that an earlier one brings in is expanded too, one left in a
    // later one's text is not.
    EXPECT_EQ(ExpandSavePathTemplate("%App%\\%Day%", "/srv/%Month%/", "", kNow), "/srv/03/07");
    EXPECT_EQ(ExpandSavePathTemplate("%Title%", "/", "%App%", kNow), "%App%");
}

// Every field of one path shows the same time, even when the clock moves on
// between them; a template without a time field does not ask for one.
TEST(SavePath, AsksTheClockOnceAndOnlyForATimeField) {
    int asked = 0;
    const dispatch::Clock ticking = [&asked] {
        ++asked;
        return QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)).addSecs(asked - 1);
    };
    EXPECT_EQ(ExpandSavePathTemplate("%Year%\\%Month%\\%Day%_%Hour%%Min%", "/", "", ticking),
              "2026/12/31_2359");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ExpandSavePathTemplate("%App%\\got\\%Title%\\", "/opt/piko/", "t", ticking),
              "/opt/piko/got/t/");
    EXPECT_EQ(asked, 1);
}

TEST(SavePath, SavesBytesMakingFoldersAndReplacingWholeFiles) {
    TempFolder folder;
    const QByteArray body("\x00\x01binary\r\n\xff", 11);
    auto saved =
        Save(folder, "http://a/p/a.jpg", Part(folder, body), "Pics", "%App%\\%Title%\\%Year%\\");
    ASSERT_TRUE(saved.saved) << saved.error.toStdString();
    EXPECT_EQ(saved.path, folder.Path() + "Pics/2026/a.jpg");
    EXPECT_EQ(folder.Read("Pics/2026/a.jpg"), body);

    // A shorter body over a longer file leaves none of the old bytes.
    saved =
        Save(folder, "http://a/p/a.jpg", Part(folder, "new"), "Pics", "%App%\\%Title%\\%Year%\\");
    EXPECT_TRUE(saved.saved);
    EXPECT_EQ(folder.Read("Pics/2026/a.jpg"), "new");

    saved = Save(folder, "http://a/empty.txt", Part(folder, {}), "", "%App%\\%Month%_%Day%");
    EXPECT_TRUE(saved.saved);
    EXPECT_TRUE(folder.Exists("03_07empty.txt"));
    EXPECT_EQ(QFileInfo(folder.File("03_07empty.txt")).size(), 0);
    // Each body was moved, not copied.
    EXPECT_EQ(QDir(folder.File("parts")).entryList(QDir::Files), QStringList());
}

TEST(SavePath, AFailedSaveSaysWhereAndWhy) {
    TempFolder folder;
    folder.Write("taken", "a file where a folder should be");
    {
        const platform::BodyFile body = Part(folder, "x");
        const auto saved = Save(folder, "http://a/b.jpg", body, "", "%App%\\taken\\");
        EXPECT_FALSE(saved.saved);
        EXPECT_EQ(saved.path, folder.Path() + "taken/b.jpg");
        EXPECT_FALSE(saved.error.isEmpty());
        EXPECT_EQ(folder.Read("taken"), "a file where a folder should be");
        EXPECT_TRUE(QFile::exists(body.Path()));
    }
    // The body that was not saved takes its part file with it.
    EXPECT_EQ(QDir(folder.File("parts")).entryList(QDir::Files), QStringList());
}
