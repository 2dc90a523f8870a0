/*
 * Checks the settings logic without any widget: a test sets the plain fields, calls Load or one of
 * the two click handlers, then looks at the fields, the ini file, the recorded dialogs and the
 * excluded list. Load fills the fields from the file. Command1_Click validates the time-out and
 * the port before it stores anything, and its result says whether it stored. Command2_Click asks
 * for a file, replaces the list with its lines and stores the path at once, without waiting for
 * Command1_Click.
 */
#include "settings/GeneralSettings.h"

#include <gtest/gtest.h>

#include <QDir>

#include "QStringPrinter.h"
#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "platform/core/LocaleText.h"
#include "storage/SettingsFile.h"

using settings::GeneralSettings;

namespace {

// logic is declared last because it is built from the three members before it, and C++ initialises
// members in declaration order. It works on this same excludedDomains, so the tests see a replaced
// list directly.
class GeneralSettingsTest : public testing::Test {
  protected:
    TempFolder folder;
    storage::SettingsFile settings{folder.Path(), "pikomike"};
    RecordingDialogs dialogs;
    QStringList excludedDomains{"builtin.example"};
    GeneralSettings logic{settings, dialogs, excludedDomains};

    QByteArray Ini() const { return folder.Read("pikomike.ini"); }

    // The lines of REMEMBER and NOTIFY in `ini`, in file order.
    static QByteArray OptionLines(const QByteArray& ini) {
        QByteArray lines;
        // Splitting at the line feed leaves the carriage return on each line, so adding the line
        // feed back restores the bytes: REMEMBER=1 still ends in CR LF in the result.
        for (const QByteArray& line : ini.split('\n')) {
            if (line.startsWith("REMEMBER=") || line.startsWith("NOTIFY=")) {
                lines += line + '\n';
            }
        }
        return lines;
    }
};

}  // namespace

TEST_F(GeneralSettingsTest, WithoutASettingsFileTheFieldsShowTheirDefaults) {
    logic.fields.Text1 = "7";  // left from an earlier opening
    logic.Load();
    EXPECT_EQ(logic.fields.txtTout, "10");
    EXPECT_EQ(logic.fields.txtPro, "");
    EXPECT_EQ(logic.fields.txtPort, "");
    EXPECT_EQ(logic.fields.cmbAgent, "ぴこみけ");
    EXPECT_EQ(logic.fields.Text1, "16");
    EXPECT_EQ(logic.fields.txtExt,
              "jpg jpe jpeg png wng svg gif bmp swf pdf mpg mpe mpeg avi mid "
              "ogg mp3 zip lzh cab rar txt");
    EXPECT_EQ(logic.fields.Text2, "");
    EXPECT_FALSE(folder.Exists("pikomike.ini"));
}

// The press writes no [NO] section, and no REMEMBER or NOTIFY line either, because both boxes are
// off and missing keys already mean off.
TEST_F(GeneralSettingsTest, OkStoresSixFieldsInOrderAndNeverTheDomainPath) {
    logic.Load();
    logic.fields.Text2 = "/typed/by/hand.txt";
    logic.Command1_Click();
    EXPECT_EQ(Ini(), platform::ToLocal("[CONF]\r\nTIMEOUT=10\r\nPROXY=\r\nPROXYPORT=\r\n"
                                       "AGENT=ぴこみけ\r\nEXT=jpg jpe jpeg png wng svg gif bmp swf "
                                       "pdf mpg mpe mpeg avi mid ogg mp3 zip lzh cab rar txt\r\n"
                                       "[CONNECTION]\r\nNUM=16\r\n"));
    EXPECT_EQ(excludedDomains, QStringList{"builtin.example"});
}

// The time-out takes what the scan reads as seconds, 0 and an empty field
// meaning the default; the port what a proxy's address can hold. Anything
// else is refused with its message, and then nothing of the press is stored.
TEST_F(GeneralSettingsTest, OkRefusesATimeOutOrPortThatIsNoWholeNumberAndStoresNothing) {
    const QString unfitTimeOut = QStringLiteral(
        "このタイムアウトは保存できません。0から32767までの整数（秒）にしてください"
        "（何も保存していません）");
    const QString unfitPort = QStringLiteral(
        "このポートは保存できません。1から65535までの整数にしてください（何も保存していません）");
    // storedTimeOut chooses the branch: a refused row has nullptr there and a message, an accepted
    // row the reverse. The time-out keeps its trimmed text, so +5 stays +5, while the port is
    // rewritten as a number, so 0080 becomes 80.
    const struct {
        const char* timeOut;
        const char* port;
        const char* storedTimeOut;  // nullptr: the press is refused
        const char* storedPort;
        const QString* message;
    } cases[] = {
        {"10", "", "10", "", nullptr},
        {"", "", "", "", nullptr},
        {" 25 ", "80", "25", "80", nullptr},  // a value is read without its blanks
        {"0", "65535", "0", "65535", nullptr},
        {"32767", " 8080 ", "32767", "8080", nullptr},
        {"+5", "0080", "+5", "80", nullptr},
        {"   ", "1", "", "1", nullptr},
        {"abc", "80", nullptr, nullptr, &unfitTimeOut},
        {"1.5", "", nullptr, nullptr, &unfitTimeOut},
        {"-1", "", nullptr, nullptr, &unfitTimeOut},
        {"32768", "", nullptr, nullptr, &unfitTimeOut},
        {"1e3", "", nullptr, nullptr, &unfitTimeOut},
        {"10秒", "", nullptr, nullptr, &unfitTimeOut},
        {"10", "abc", nullptr, nullptr, &unfitPort},
        {"10", "0", nullptr, nullptr, &unfitPort},
        {"10", "65536", nullptr, nullptr, &unfitPort},
        {"10", "80.5", nullptr, nullptr, &unfitPort},
        {"10", "-80", nullptr, nullptr, &unfitPort},
        {"abc", "abc", nullptr, nullptr, &unfitTimeOut},  // one message, for the first field
    };
    const QByteArray before =
        platform::ToLocal("[CONF]\r\nTIMEOUT=7\r\nPROXY=old.example\r\nPROXYPORT=3128\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.timeOut) + " / " + c.port);
        folder.Write("pikomike.ini", before);
        dialogs.messages.clear();
        logic.Load();
        logic.fields.txtTout = QString::fromUtf8(c.timeOut);
        logic.fields.txtPro = "proxy.example";
        logic.fields.txtPort = QString::fromUtf8(c.port);
        logic.fields.Text1 = "abc";
        const bool stored = logic.Command1_Click();
        if (c.storedTimeOut) {
            EXPECT_TRUE(stored);
            EXPECT_TRUE(dialogs.messages.isEmpty());
            // The default passed here differs from an empty string, so a missing key cannot pass
            // for a stored empty value.
            EXPECT_EQ(settings.ReadIni("CONF", "TIMEOUT", "<missing>"), c.storedTimeOut);
            EXPECT_EQ(settings.ReadIni("CONF", "PROXYPORT", "<missing>"), c.storedPort);
            EXPECT_EQ(logic.fields.txtPort, c.storedPort);
            EXPECT_EQ(settings.ReadIni("CONF", "PROXY", ""), "proxy.example");
        } else {
            EXPECT_FALSE(stored);
            EXPECT_EQ(dialogs.messages, QStringList{*c.message});
            EXPECT_EQ(Ini(), before);
            EXPECT_EQ(logic.fields.Text1, "abc");  // not even the slot count's fallback
        }
    }
}

// REMEMBER is on only as "1"; NOTIFY is off only as "0" and follows REMEMBER
// when missing.
TEST_F(GeneralSettingsTest, TheCheckBoxesShowWhatRememberAndNotifyMean) {
    // An empty NOTIFY counts as present and not 0, so it is on. In the last row 1.0 is not the
    // text 1, so REMEMBER is off, and the word off is not 0, so NOTIFY is on.
    const struct {
        const char* conf;
        bool remember;
        bool notify;
    } cases[] = {
        {"", false, false},
        {"REMEMBER=1\r\n", true, true},
        {"REMEMBER=1\r\nNOTIFY=0\r\n", true, false},
        {"REMEMBER=yes\r\n", false, false},
        {"REMEMBER=0\r\nNOTIFY=1\r\n", false, true},
        {"NOTIFY=\r\n", false, true},
        {"REMEMBER=1.0\r\nNOTIFY=off\r\n", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conf);
        folder.Write("pikomike.ini", QByteArray("[CONF]\r\n") + c.conf);
        logic.Load();
        EXPECT_EQ(logic.fields.chkRemember, c.remember);
        EXPECT_EQ(logic.fields.chkNotify, c.notify);
    }
}

// What the boxes show on "ＯＫ" is what the file means afterwards; a box that
// already agrees with the file is not written.
TEST_F(GeneralSettingsTest, OkStoresTheCheckBoxesWhereTheFileMeansOtherwise) {
    // NOTIFY is judged against the new REMEMBER. In the first row REMEMBER becomes 1 and a missing
    // NOTIFY would follow it to on, so 0 is written. In the second row following is right and no
    // NOTIFY line appears. The fourth row turns REMEMBER to 0 and NOTIFY follows by itself. The
    // last row's words already mean off and on, so they keep their spelling.
    const struct {
        const char* conf;
        bool remember;
        bool notify;
        const char* stored;
    } cases[] = {
        {"", true, false, "REMEMBER=1\r\nNOTIFY=0\r\n"},
        {"", true, true, "REMEMBER=1\r\n"},
        {"", false, true, "NOTIFY=1\r\n"},
        {"REMEMBER=1\r\n", false, false, "REMEMBER=0\r\n"},
        {"REMEMBER=yes\r\nNOTIFY=on\r\n", false, true, "REMEMBER=yes\r\nNOTIFY=on\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.conf);
        folder.Write("pikomike.ini", QByteArray("[CONF]\r\n") + c.conf);
        logic.Load();
        logic.fields.chkRemember = c.remember;
        logic.fields.chkNotify = c.notify;
        logic.Command1_Click();
        EXPECT_EQ(OptionLines(Ini()), c.stored);
        logic.Load();
        EXPECT_EQ(logic.fields.chkRemember, c.remember);
        EXPECT_EQ(logic.fields.chkNotify, c.notify);
    }
}

TEST_F(GeneralSettingsTest, StoredValuesAreShownAndStoredAgainUnchanged) {
    // Some section and key names differ in case from the ones a new file gets, and are still
    // found. The press must then keep those lines in their own spelling, not append a second
    // TIMEOUT.
    const QByteArray stored = platform::ToLocal(
        "[conf]\r\nTimeOut=30\r\nPROXY=192.0.2.1\r\nPROXYPORT=8080\r\nAGENT=取得くん/2\r\n"
        "EXT=png zip\r\n[Connection]\r\nnum=4\r\n[NO]\r\nDOMAIN=/home/u/ng.txt\r\n");
    folder.Write("pikomike.ini", stored);
    logic.Load();
    EXPECT_EQ(logic.fields.txtTout, "30");
    EXPECT_EQ(logic.fields.txtPro, "192.0.2.1");
    EXPECT_EQ(logic.fields.txtPort, "8080");
    EXPECT_EQ(logic.fields.cmbAgent, "取得くん/2");
    EXPECT_EQ(logic.fields.Text1, "4");
    EXPECT_EQ(logic.fields.txtExt, "png zip");
    EXPECT_EQ(logic.fields.Text2, "/home/u/ng.txt");
    logic.Command1_Click();
    EXPECT_EQ(Ini(), stored);
}

TEST_F(GeneralSettingsTest, Text1IsStoredAsA16BitWholeNumberOr16) {
    // Halves round to the even neighbour: 8.5 gives 8, 9.5 gives 10, while 2.5000001 is past the
    // half and gives 3. The 16-bit range applies after rounding, so -32768.5 becomes -32768 and
    // fits, but 32767.5 becomes 32768 and falls back to 16. Exponents such as 1e2 are not read as
    // numbers.
    const struct {
        QString typed;
        QString stored;
        QString shownAfter;
    } cases[] = {
        {"4", "4", "4"},
        {"8.6", "9", "8.6"},
        {" 8.5 ", "8", " 8.5 "},
        {"9.5", "10", "9.5"},
        {"2.5000001", "3", "2.5000001"},
        {"-0.5", "0", "-0.5"},
        {"+007", "7", "+007"},
        {"0", "0", "0"},
        {"100", "100", "100"},
        {"32767", "32767", "32767"},
        {"-32768.5", "-32768", "-32768.5"},
        {"abc", "16", "16"},
        {"", "16", "16"},
        {"8x", "16", "16"},
        {"1e2", "16", "16"},
        {"32767.5", "16", "16"},
        {"32768", "16", "16"},
        {"-32769", "16", "16"},
        {"99999999999999999999", "16", "16"},
    };
    for (const auto& c : cases) {
        logic.fields.Text1 = c.typed;
        logic.Command1_Click();
        EXPECT_EQ(settings.ReadIni("CONNECTION", "NUM", ""), c.stored) << c.typed.toStdString();
        // A usable entry stays as typed, even with blanks; the fallback to 16 overwrites the
        // field.
        EXPECT_EQ(logic.fields.Text1, c.shownAfter);
    }
}

TEST_F(GeneralSettingsTest, ChosenDomainFileReplacesTheListByWholeLinesAndIsStoredAtOnce) {
    // The first line ends in CR LF and the second in a bare LF; both count as breaks.
    folder.Write("ng.txt", platform::ToLocal("ads.example\r\n  a.example,\"b.example\"\n広告.jp"));
    dialogs.filesToChoose << folder.File("ng.txt");
    logic.Load();
    logic.Command2_Click();
    // Blanks, commas and quotes belong to the line and are kept. The last line has no break after
    // it, yet the list still ends with an empty entry.
    EXPECT_EQ(excludedDomains,
              (QStringList{"ads.example", "  a.example,\"b.example\"", "広告.jp", ""}));
    EXPECT_EQ(logic.fields.Text2, folder.File("ng.txt"));
    EXPECT_EQ(Ini(), platform::ToLocal("[NO]\r\nDOMAIN=" + folder.File("ng.txt") + "\r\n"));
}

TEST_F(GeneralSettingsTest, EmptyDomainFileGivesAnEmptyList) {
    folder.Write("empty.txt", "");
    dialogs.filesToChoose << folder.File("empty.txt");
    logic.Command2_Click();
    // No entries at all, not even the closing empty one that a file with text gives. An empty file
    // is still a valid choice, so its path is stored.
    EXPECT_EQ(excludedDomains, QStringList());
    EXPECT_EQ(settings.ReadIni("NO", "DOMAIN", ""), folder.File("empty.txt"));
}

TEST_F(GeneralSettingsTest, CancelledOrUnreadableChoiceChangesNothing) {
    // A folder with a file's name: the path exists but cannot be read as a file.
    QDir(folder.Path()).mkdir("folder.txt");
    const QByteArray stored = "[NO]\r\nDOMAIN=/old/ng.txt\r\n";
    const struct {
        const char* what;
        QStringList chosen;
    } cases[] = {
        {"cancelled", {}},
        {"empty name", {""}},
        {"missing file", {folder.File("missing.txt")}},
        {"a folder", {folder.File("folder.txt")}},
    };
    for (const auto& c : cases) {
        folder.Write("pikomike.ini", stored);
        logic.fields.Text2 = "/old/ng.txt";
        dialogs.filesToChoose = c.chosen;
        // The count runs on across presses, so it is reset to check that each press opens exactly
        // one dialog.
        dialogs.fileDialogs = 0;
        logic.Command2_Click();
        EXPECT_EQ(dialogs.fileDialogs, 1) << c.what;
        EXPECT_EQ(excludedDomains, QStringList{"builtin.example"}) << c.what;
        EXPECT_EQ(logic.fields.Text2, "/old/ng.txt") << c.what;
        EXPECT_EQ(Ini(), stored) << c.what;
    }
}
