/*
 * Builds throwaway home folders with Firefox profile lists and compressed session files, then
 * checks which windows ShellWindows reports from them. A test writes profiles.ini and session
 * files through Home::Write, passes the home path to ShellWindows and compares the whole result,
 * so the order of windows counts too. The result is optional: nullopt stands for no session that
 * could be read, an empty list for a session that was read but yielded no window. A separate round
 * trip checks the decoder for the compressed format.
 */
#include "platform/browser/ShellWindows.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ostream>

#include "MozLz4Files.h"
#include "TempFolder.h"
#include "platform/browser/MozLz4.h"

namespace platform {
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BrowserWindow; elsewhere, failed comparisons would no longer print the address and title through
// it.
void PrintTo(const BrowserWindow& window, std::ostream* out) {
    *out << '{' << window.LocationURL.toStdString() << ", " << window.LocationName.toStdString()
         << '}';
}
}  // namespace platform

using platform::BrowserWindow;
using platform::DecodeMozLz4;
using platform::ShellWindows;

namespace {

// The roots are appended directly to Home::Path() and end in a slash, while kSessionFile starts
// with one because profile folder names are written without a trailing slash.
const QString kRoot = QStringLiteral(".mozilla/firefox/");
const QString kSnapRoot = QStringLiteral("snap/firefox/common/.mozilla/firefox/");
const QString kFlatpakRoot = QStringLiteral(".var/app/org.mozilla.firefox/.mozilla/firefox/");
const QString kSessionFile = QStringLiteral("/sessionstore-backups/recovery.jsonlz4");

// A session store with one window showing url, titled title.
QByteArray OneWindow(const QByteArray& url, const QByteArray& title) {
    // Both arguments are pasted into the JSON unescaped, so they must not contain quotes or
    // backslashes. Neither "selected" nor "index" is written, which leaves the choice of tab and
    // entry to the reader's defaults.
    return MozLz4(R"({"windows":[{"tabs":[{"entries":[{"url":")" + url + R"(","title":")" + title +
                  R"("}]}]}]})");
}

// A temporary home folder; files are written below it, their folders created on the way.
class Home {
  public:
    QString Path() const { return temp_.Path(); }

    // The assertions return from this method only, so the calling test carries on after a failure
    // here. The file is closed on return, which puts its bytes on disk before ShellWindows reads
    // them.
    void Write(const QString& relativePath, const QByteArray& bytes) const {
        const QString path = Path() + relativePath;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

  private:
    TempFolder temp_;
};

}  // namespace

TEST(MozLz4, DecodesWhatLz4Compressed) {
    // The payloads cover no data at all, a few bytes, and a long run that compresses well followed
    // by multi-byte text, whose last bytes must survive too.
    for (const QByteArray& payload :
         {QByteArray(), QByteArray("{}"), QByteArray(100000, 'a') + QByteArray("ぴこみけ")}) {
        EXPECT_EQ(DecodeMozLz4(MozLz4(payload)), payload);
    }
}

TEST(ShellWindows, GivesTheSelectedTabsCurrentEntryOfEveryWindow) {
    Home home;
    home.Write(kRoot + "profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=p.default\n");
    // "selected" and "index" count from one. In the first window, selected 2 picks the b.example
    // tab, which has no index, so its last entry counts. In the second window, index 2 picks
    // c.example/2 although a later entry exists. The title carries an escaped quote, a line break
    // and brackets, so cutting the text at such characters would fail.
    home.Write(kRoot + "p.default" + kSessionFile, MozLz4(R"({"version":["sessionrestore",1],
        "windows":[
          {"selected":2,"tabs":[
            {"entries":[{"url":"https://a.example/1","title":"A1"}]},
            {"entries":[{"url":"https://b.example/old","title":"old"},
                        {"url":"https://b.example/news","title":"News \"daily\"\r\n]} ぴこみけ"}]},
            {"entries":[{"url":"file:///tmp/x.html","title":"local"}]}]},
          {"tabs":[{"index":2,"entries":[{"url":"http://c.example/1","title":"C1"},
                                         {"url":"http://c.example/2"},
                                         {"url":"http://c.example/3","title":"C3"}]}]}],
        "_closedWindows":[{"tabs":[{"entries":[{"url":"https://closed.example/"}]}]}]})"));

    // An entry without a title still gives a window, with an empty name; closed windows give none.
    const QList<BrowserWindow> expected = {
        {"https://b.example/news", QStringLiteral("News \"daily\"\r\n]} ぴこみけ")},
        {"http://c.example/2", ""}};
    EXPECT_EQ(ShellWindows(home.Path()), expected);
}

TEST(ShellWindows, ReadsEveryListedProfileOfTheThreeBrowserHomes) {
    Home home;
    const QString elsewhere = home.Path() + "elsewhere/x.profile";
    // Profiles come out in the order of their sections, not by number or by Default=1: Profile1
    // precedes Profile0. Profile2 names the folder of Profile1 again and must not add a second
    // window. The absolute path lies outside the Firefox folder, so it works only if IsRelative=0
    // is honoured.
    home.Write(kRoot + "profiles.ini",
               "[Install4F96D1932A9F858E]\nDefault=rel.default\n\n"
               "[Profile1]\nName=default\nIsRelative=1\nPath=rel.default\n\n"
               "[Profile0]\nName=other\nIsRelative=0\nPath=" +
                   elsewhere.toUtf8() +
                   "\nDefault=1\n\n"
                   "[Profile2]\nName=again\nIsRelative=1\nPath=rel.default\n"
                   "\n[General]\nStartWithLastProfile=1\nVersion=2\n");
    // This list uses CRLF line ends; a carriage return left on the path would name a folder that
    // does not exist.
    home.Write(kSnapRoot + "profiles.ini",
               "[Profile0]\r\nName=snap\r\nIsRelative=1\r\n"
               "Path=snap.default\r\n");
    // Path stands before IsRelative here, so a section has to be read whole before its path is
    // resolved.
    home.Write(kFlatpakRoot + "profiles.ini", "[Profile0]\nPath=flat.default\nIsRelative=1\n");
    home.Write(kRoot + "rel.default" + kSessionFile, OneWindow("https://rel.example/", "Rel"));
    home.Write("elsewhere/x.profile" + kSessionFile, OneWindow("https://abs.example/", "Abs"));
    home.Write(kSnapRoot + "snap.default" + kSessionFile, OneWindow("https://snap.example/", "S"));
    home.Write(kFlatpakRoot + "flat.default" + kSessionFile,
               OneWindow("https://flat.example/", "F"));

    const QList<BrowserWindow> expected = {{"https://rel.example/", "Rel"},
                                           {"https://abs.example/", "Abs"},
                                           {"https://snap.example/", "S"},
                                           {"https://flat.example/", "F"}};
    EXPECT_EQ(ShellWindows(home.Path()), expected);
}

TEST(ShellWindows, ReadsTheXdgConfigFolderBesideTheOldPlaceEachProfileOnce) {
    const QString xdgRoot = QStringLiteral(".config/mozilla/firefox/");
    Home home;
    home.Write(xdgRoot + "profiles.ini", "[Profile0]\nIsRelative=1\nPath=new.default\n");
    home.Write(xdgRoot + "new.default" + kSessionFile, OneWindow("https://new.example/", "New"));
    EXPECT_EQ(ShellWindows(home.Path()), QList<BrowserWindow>({{"https://new.example/", "New"}}));

    // The old place left behind as a link to the new one names the same profile again.
    ASSERT_TRUE(QFile::link(home.Path() + ".config/mozilla", home.Path() + ".mozilla"));
    // The two routes to the profile differ as text, so comparing the paths as written would report
    // the window twice.
    EXPECT_EQ(ShellWindows(home.Path()), QList<BrowserWindow>({{"https://new.example/", "New"}}));

    // A configuration folder of its own replaces home/.config.
    Home config;
    config.Write("mozilla/firefox/profiles.ini", "[Profile0]\nIsRelative=1\nPath=c.default\n");
    config.Write("mozilla/firefox/c.default" + kSessionFile, OneWindow("https://c.example/", "C"));
    // The configuration folder is read first. The window from home still appears because the
    // .mozilla link leads to it, even though home/.config itself is no longer consulted.
    EXPECT_EQ(ShellWindows(home.Path(), config.Path()),
              QList<BrowserWindow>({{"https://c.example/", "C"}, {"https://new.example/", "New"}}));
    // A relative configuration path voids the whole call, although the profile under home could be
    // read.
    EXPECT_EQ(ShellWindows(home.Path(), "relative/config"), std::nullopt);
}

TEST(ShellWindows, GivesNoCollectionWithoutAProfileOrASessionFile) {
    Home noIni;
    Home noProfileSection;
    // The path leads to a valid session, so only the section name can rule it out.
    noProfileSection.Write(kRoot + "profiles.ini", "[General]\nPath=p.default\n");
    noProfileSection.Write(kRoot + "p.default" + kSessionFile,
                           OneWindow("https://a.example/", "A"));
    Home noSessionFile;
    noSessionFile.Write(kRoot + "profiles.ini", "[Profile0]\nIsRelative=1\nPath=p.default\n");
    // The session is valid but lies directly in the profile folder, not at kSessionFile.
    noSessionFile.Write(kRoot + "p.default/sessionstore.jsonlz4", OneWindow("https://a/", "A"));
    Home relativeAsAbsolute;
    // IsRelative=0 keeps p.default from being joined to the Firefox folder, where a valid session
    // waits.
    relativeAsAbsolute.Write(kRoot + "profiles.ini", "[Profile0]\nIsRelative=0\nPath=p.default\n");
    relativeAsAbsolute.Write(kRoot + "p.default" + kSessionFile, OneWindow("https://a/", "A"));

    for (const QString& path : {noIni.Path() + "missing", noIni.Path(), noProfileSection.Path(),
                                noSessionFile.Path(), relativeAsAbsolute.Path(), QString()}) {
        EXPECT_EQ(ShellWindows(path), std::nullopt) << path.toStdString();
    }
}

TEST(ShellWindows, GivesAnEmptyCollectionWhenNoWindowIsOpen) {
    Home home;
    home.Write(kRoot + "profiles.ini", "[Profile0]\nIsRelative=1\nPath=p.default\n");
    home.Write(kRoot + "p.default" + kSessionFile, MozLz4(R"({"windows":[]})"));
    EXPECT_EQ(ShellWindows(home.Path()), QList<BrowserWindow>());
}

TEST(ShellWindows, SkipsBrokenSessionFilesAndReadsTheOtherProfiles) {
    const QByteArray json = R"({"windows":[{"tabs":[{"entries":[{"url":"https://x/"}]}]}]})";
    const QByteArray valid = MozLz4(json);
    // The replacement works on a copy, since replace changes its array in place and valid is
    // needed for later cases.
    const QByteArray badMagic = QByteArray(valid).replace(6, 1, "1");
    const QByteArray oneTab = R"({"entries":[{"url":"https://x/"}]})";
    const auto window = [&](const QByteArray& fields) {
        return MozLz4(R"({"windows":[{)" + fields + R"(}]})");
    };
    // Goes through window, so the result is already a complete compressed file holding one tab
    // with one entry.
    const auto entry = [&](const QByteArray& fields) {
        return window(R"("tabs":[{"entries":[{)" + fields + R"(}]}])");
    };
    struct Case {
        const char* name;
        QByteArray file;
        bool readable;  // decodes to a session, so that this profile alone gives an empty list
    };
    // Damage to the container, the JSON or its outer shape makes the file unreadable; faults
    // inside a window only drop that window. Numbers are not bent to fit: with one tab, selected
    // 0, 2 and 1.5 all give nothing. The match case passes its length of 5 explicitly because the
    // bytes end in a zero that a plain C string would lose.
    const Case cases[] = {
        {"empty file", QByteArray(), false},
        {"bad magic", badMagic, false},
        {"header cut short", valid.left(10), false},
        {"block cut short", valid.chopped(valid.size() / 3), false},
        {"size field too large", MozLz4File(Lz4Block(json), json.size() + 1), false},
        {"size field too small", MozLz4File(Lz4Block(json), json.size() - 1), false},
        {"size field absurd", MozLz4File(Lz4Block(json), 0xFFFFFFFF), false},
        {"match before the start", MozLz4File(QByteArray("\x10x\xff\xff\x00", 5), 20), false},
        {"not JSON", MozLz4("windows: none"), false},
        {"JSON cut short", MozLz4(json.chopped(4)), false},
        {"JSON array", MozLz4("[" + json + "]"), false},
        {"windows not an array", MozLz4(R"({"windows":{"0":{}}})"), false},
        {"window not an object", MozLz4(R"({"windows":[7]})"), true},
        {"tabs not an array", window(R"("tabs":{"entries":[{"url":"https://x/"}]})"), true},
        {"selected as text", window(R"("selected":"1","tabs":[)" + oneTab + "]"), true},
        {"selected zero", window(R"("selected":0,"tabs":[)" + oneTab + "]"), true},
        {"selected past the tabs", window(R"("selected":2,"tabs":[)" + oneTab + "]"), true},
        {"selected a fraction", window(R"("selected":1.5,"tabs":[)" + oneTab + "]"), true},
        {"index past the entries", window(R"("tabs":[{"index":2,"entries":[{"url":"x"}]}])"), true},
        {"no entries", window(R"("tabs":[{"entries":[]}])"), true},
        {"url not text", entry(R"("url":5)"), true},
        {"title not text", entry(R"("url":"https://x/","title":["x"])"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Home home;
        // The broken profile is listed first, so giving up at the first failure would lose the
        // good one.
        home.Write(kRoot + "profiles.ini",
                   "[Profile0]\nIsRelative=1\nPath=broken\n[Profile1]\nIsRelative=1\nPath=good\n");
        home.Write(kRoot + "broken" + kSessionFile, c.file);
        home.Write(kRoot + "good" + kSessionFile, OneWindow("https://good.example/", "Good"));
        const QList<BrowserWindow> good = {{"https://good.example/", "Good"}};
        EXPECT_EQ(ShellWindows(home.Path()), good);

        // Without its session file the good profile contributes nothing, so the second call shows
        // how the broken file alone is judged.
        QFile::remove(home.Path() + kRoot + "good" + kSessionFile);
        const std::optional<QList<BrowserWindow>> alone = ShellWindows(home.Path());
        // The explicit std::optional gives both branches a common type; a bare list and nullopt
        // have none.
        EXPECT_EQ(alone, c.readable ? std::optional(QList<BrowserWindow>()) : std::nullopt);
    }
}
