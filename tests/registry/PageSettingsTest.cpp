#include "registry/PageSettings.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <optional>
#include <string>

#include "PageSettingsDialog.h"
#include "QStringPrinter.h"

TEST(PageSettings, WithoutPageListOpensEmptyAndWritesNoSectionForTheEmptyName) {
    Dialog d;
    d.logic.Form_Load();
    EXPECT_TRUE(d.logic.List1().isEmpty());
    EXPECT_EQ(d.logic.ListIndex(), -1);
    EXPECT_EQ(d.Shown(), (QStringList{"", "http://", "10", ""}));

    // Going to the list and pressing OK both try to save the shown fields. Without a name there is
    // no section to save them in, so neither file may come into being.
    d.window.MoveFocus(Control::List1);
    d.Press(&PageSettings::Command3_Click);
    EXPECT_EQ(d.window.closes, 1);
    EXPECT_FALSE(d.folder.Exists("pikomike.ini"));
    EXPECT_FALSE(d.folder.Exists("config.txt"));
}

TEST(PageSettings, ListsLinesLongerThanThreeCharactersAndShowsTheFirst) {
    Dialog d;
    // Empty lines and names of up to three characters are left out. 画像集 goes for that reason
    // though it takes more than three bytes, and the comma in the last name does not split it.
    d.folder.Write("config.txt", platform::ToLocal("abc\r\nabcd\r\n\r\n画像集\r\n画像集めぐり\r\n"
                                                   "News, daily\r\n\r\n"));
    d.settings.WriteIni("abcd", "URL", "http://a.example/");
    d.settings.WriteIni("abcd", "INTERVAL", "15");
    // The referer is reached in two steps: the URL comes from [abcd], then REF from the section
    // that bears this URL.
    d.settings.WriteIni("http://a.example/", "REF", "http://ref.example/");
    d.logic.Form_Load();
    EXPECT_EQ(d.logic.List1(), (QStringList{"abcd", "画像集めぐり", "News, daily"}));
    EXPECT_EQ(d.logic.ListIndex(), 0);
    EXPECT_EQ(d.Shown(), (QStringList{"abcd", "http://a.example/", "15", "http://ref.example/"}));
}

TEST(PageSettings, AddThenTypingANameAndLeavingTheFieldRegistersThePage) {
    Dialog d;
    d.Register("Other", "http://other.example/");
    d.settings.WriteIni("Other", "SCRIPT", "1");
    d.settings.WriteIni("Other", "LAYOUT", "2");
    d.logic.Form_Load();
    EXPECT_TRUE(d.logic.fields.chkScript);
    EXPECT_EQ(d.logic.fields.cmbLayout, 2);

    d.Press(&PageSettings::Command1_Click);
    EXPECT_EQ(d.Shown(), (QStringList{"", "", "", ""}));
    EXPECT_FALSE(d.logic.fields.chkScript);
    EXPECT_EQ(d.logic.fields.cmbLayout, 0);
    EXPECT_EQ(d.window.focus, Control::txtName);
    d.Type(Control::txtName, "Pics");
    d.window.MoveFocus(Control::txtAdd);

    EXPECT_EQ(d.logic.List1(), (QStringList{"Other", "Pics"}));
    EXPECT_EQ(d.logic.ListIndex(), 1);
    // Listed, but registered only once it has an address.
    EXPECT_EQ(d.folder.Read("config.txt"), "Other\r\n\r\n");
    EXPECT_EQ(d.Ini("Pics", "INTERVAL"), "10");
    EXPECT_EQ(d.Ini("Pics", "URL"), "(none)");
    EXPECT_EQ(d.Shown(), (QStringList{"Pics", "", "10", ""}));
    EXPECT_FALSE(d.logic.fields.chkScript);
    EXPECT_EQ(d.Ini("Pics", "SCRIPT"), "0");
    EXPECT_EQ(d.logic.fields.cmbLayout, 0);
    EXPECT_EQ(d.Ini("Pics", "LAYOUT"), "0");
    EXPECT_EQ(d.window.focus, Control::txtAdd);
    EXPECT_EQ(d.Ini("Other", "URL"), "http://other.example/");
    EXPECT_EQ(d.Ini("Other", "SCRIPT"), "1");
    EXPECT_EQ(d.Ini("Other", "LAYOUT"), "2");
    EXPECT_FALSE(d.folder.Read("pikomike.ini").contains("[]"));

    d.Type(Control::txtAdd, "http://pics.example/");
    d.window.MoveFocus(Control::txtInterval);
    EXPECT_EQ(d.Ini("Pics", "URL"), "http://pics.example/");
    EXPECT_EQ(d.folder.Read("config.txt"), "Other\r\n\r\nPics\r\n\r\n");

    // The interval of a new page comes from the Default section.
    d.settings.WriteIni("Default", "Interval", "30");
    d.Press(&PageSettings::Command1_Click);
    d.Type(Control::txtName, "News");
    d.window.MoveFocus(Control::txtAdd);
    EXPECT_EQ(d.Ini("News", "INTERVAL"), "30");
    EXPECT_EQ(d.logic.fields.txtInterval, "30");
    d.Type(Control::txtAdd, "https://news.example/");
    d.window.MoveFocus(Control::txtRef);
    EXPECT_EQ(d.Lines(), (QStringList{"Other", "Pics", "News"}));
    EXPECT_TRUE(d.dialogs.messages.isEmpty());
}

TEST(PageSettings, ANameTypedIntoAFreshDialogMakesNoSectionForTheInitialAddress) {
    Dialog d;
    d.logic.Form_Load();
    EXPECT_EQ(d.logic.fields.txtAdd, "http://");
    d.Type(Control::txtName, "Pics");
    d.window.MoveFocus(Control::txtAdd);
    EXPECT_EQ(d.logic.List1(), QStringList{"Pics"});
    EXPECT_FALSE(d.folder.Read("pikomike.ini").contains("[http://]"));
}

TEST(PageSettings, ADuplicateOrUnfitNewNameIsRefusedAndStoresNothing) {
    Dialog d;
    d.Register("Pics", "http://pics.example/");
    const struct {
        QString name;
        QString message;
    } cases[] = {
        {"Pics", kDuplicate}, {"CONF", kUnfit}, {"default", kUnfit},
        {" Log ", kUnfit},    {"abc", kUnfit},  {"画像集", kUnfit},
    };
    // One dialog serves all the cases. That works because a refused name leaves the files as they
    // were, and each round loads the dialog again.
    for (const auto& c : cases) {
        d.dialogs.messages.clear();
        d.logic.Form_Load();
        d.Press(&PageSettings::Command1_Click);
        // Taken after the click that empties the fields, so the comparison at the end measures
        // only what the refused name and the steps after it do.
        const QByteArray before = d.Files();
        d.Type(Control::txtName, c.name);
        d.window.MoveFocus(Control::txtAdd);

        EXPECT_EQ(d.dialogs.messages, QStringList{c.message}) << c.name.toStdString();
        EXPECT_EQ(d.logic.List1(), QStringList{"Pics"});
        // The name is taken out of the field, so the address field sends the
        // focus back and nothing reaches the other page's or a fixed section.
        EXPECT_EQ(d.logic.fields.txtName, "");
        EXPECT_EQ(d.window.focus, Control::txtName);
        // The referer field hands the focus back to the empty name, and Type fills a field only
        // when the focus stays there. This text therefore never gets into the field, and OK has
        // nothing to store.
        d.Type(Control::txtRef, "http://ref.example/");
        d.Press(&PageSettings::Command3_Click);
        EXPECT_EQ(d.Files(), before) << c.name.toStdString();
    }
}

// Sections match without regard to letter case: "gallery" beside "Gallery"
// would share, overwrite and delete one another's settings.
TEST(PageSettings, ANameThatDiffersFromAListedOneOnlyInLetterCaseIsRefused) {
    const QString expected = SameNameInOtherCase("Gallery");
    for (const QString& name : {QStringLiteral("gallery"), QStringLiteral("GALLERY")}) {
        Dialog d;
        d.Register("Gallery", "http://gallery.example/");
        d.Register("Other", "http://other.example/");
        d.logic.Form_Load();
        d.Press(&PageSettings::Command1_Click);
        const QByteArray before = d.Files();
        d.Type(Control::txtName, name);
        d.Type(Control::txtAdd, "http://new.example/");
        d.Press(&PageSettings::Command3_Click);
        EXPECT_EQ(d.dialogs.messages, QStringList{expected}) << "new page " << name.toStdString();
        EXPECT_EQ(d.Files(), before) << name.toStdString();

        d.dialogs.messages.clear();
        d.logic.Form_Load();
        d.Choose(1);
        const QByteArray shown = d.Files();
        d.Type(Control::txtName, name);
        d.window.MoveFocus(Control::txtAdd);
        EXPECT_EQ(d.dialogs.messages, QStringList{expected}) << "rename " << name.toStdString();
        EXPECT_EQ(d.logic.fields.txtName, "Other");
        EXPECT_EQ(d.Files(), shown) << name.toStdString();
        EXPECT_EQ(d.Ini("Gallery", "URL"), "http://gallery.example/");
    }
}

TEST(PageSettings, APageMayBeRenamedToItsOwnNameInOtherLetterCase) {
    Dialog d;
    d.Register("gallery", "http://gallery.example/");
    d.logic.Form_Load();
    d.Type(Control::txtName, "Gallery");
    d.window.MoveFocus(Control::txtAdd);
    EXPECT_TRUE(d.dialogs.messages.isEmpty());
    EXPECT_EQ(d.Lines(), QStringList{"Gallery"});
    EXPECT_TRUE(d.folder.Read("pikomike.ini").contains("[Gallery]"));
    EXPECT_EQ(d.Ini("Gallery", "URL"), "http://gallery.example/");
}

// A list from before such names were refused: deleting one of the two keeps
// the section that the other reads.
TEST(PageSettings, DeletingOneOfTwoNamesInOtherLetterCaseKeepsTheSectionTheOtherReads) {
    Dialog d;
    d.Register("Gallery", "http://gallery.example/");
    d.pages.AccessPageList({}, {}, "NEW", "gallery");
    d.logic.Form_Load();
    d.Choose(1);
    d.Press(&PageSettings::Command2_Click);
    EXPECT_EQ(d.Lines(), QStringList{"Gallery"});
    EXPECT_EQ(d.Ini("Gallery", "URL"), "http://gallery.example/");
    EXPECT_EQ(d.Ini("Gallery", "INTERVAL"), "20");
}

TEST(PageSettings, RenameChangesEntryLineAndNameSectionAndKeepsTheReferer) {
    Dialog d;
    d.Register("Pics", "http://pics.example/", "http://ref.example/");
    d.Register("Other", "http://other.example/");
    d.settings.WriteIni("Pics", "SCRIPT", "1");
    d.settings.WriteIni("Pics", "LAYOUT", "1");
    d.logic.Form_Load();
    d.Type(Control::txtName, "Photos");
    d.window.MoveFocus(Control::txtAdd);

    EXPECT_EQ(d.logic.List1(), (QStringList{"Photos", "Other"}));
    EXPECT_EQ(d.Lines(), (QStringList{"Photos", "Other"}));
    EXPECT_EQ(d.Ini("Photos", "URL"), "http://pics.example/");
    EXPECT_EQ(d.Ini("Photos", "INTERVAL"), "20");
    EXPECT_EQ(d.Ini("Photos", "SCRIPT"), "1");
    EXPECT_TRUE(d.logic.fields.chkScript);
    EXPECT_EQ(d.Ini("Photos", "LAYOUT"), "1");
    EXPECT_EQ(d.logic.fields.cmbLayout, 1);
    EXPECT_EQ(d.Ini("Pics", "URL"), "(none)");
    EXPECT_EQ(d.Ini("http://pics.example/", "REF"), "http://ref.example/");
    EXPECT_EQ(d.logic.OldName(), "");
    EXPECT_TRUE(d.dialogs.messages.isEmpty());
}

TEST(PageSettings, RefusedRenamesPutTheOldNameBack) {
    Dialog d;
    d.Register("Pics", "http://pics.example/");
    d.Register("Other", "http://other.example/");
    const struct {
        QString name;
        QStringList messages;
    } cases[] = {
        {"", {}},
        {"Other", {kDuplicate}},
        {"CONNECTION", {kUnfit}},
        {"xyz", {kUnfit}},
    };
    // An emptied name is put back silently, while a duplicate or unfit one brings exactly one
    // message.
    for (const auto& c : cases) {
        d.dialogs.messages.clear();
        d.logic.Form_Load();
        const QByteArray before = d.Files();
        d.Type(Control::txtName, c.name);
        d.window.MoveFocus(Control::txtAdd);

        EXPECT_EQ(d.dialogs.messages, c.messages) << c.name.toStdString();
        EXPECT_EQ(d.logic.fields.txtName, "Pics") << c.name.toStdString();
        EXPECT_EQ(d.logic.List1(), (QStringList{"Pics", "Other"}));
        EXPECT_EQ(d.Files(), before) << c.name.toStdString();
        // Unlike a refused new name, a refused rename lets the focus go on: the field holds a
        // valid name again, so the address field has no cause to send it back.
        EXPECT_EQ(d.window.focus, Control::txtAdd);
    }
}

TEST(PageSettings, DeleteRemovesLineAndBothSectionsAndChoosesANeighbour) {
    const QStringList three = {"Pics", "Pics old", "News"};
    const struct {
        QStringList pages;
        int deleted;
        QStringList left;
        int shown;  // -1: none
    } cases[] = {
        {three, 0, {"Pics old", "News"}, 0},
        {three, 1, {"Pics", "News"}, 0},
        {three, 2, {"Pics", "Pics old"}, 1},
        {{"Pics"}, 0, {}, -1},
    };
    const auto url = [](const QString& name) { return "http://" + name + ".example/"; };
    const auto ref = [](const QString& name) { return "http://ref." + name + ".example/"; };
    for (const auto& c : cases) {
        Dialog d;
        for (const QString& page : c.pages) {
            d.Register(page, url(page), ref(page));
            d.settings.WriteIni(page, "SCRIPT", "1");
            d.settings.WriteIni(page, "LAYOUT", "2");
        }
        d.logic.Form_Load();
        d.Choose(c.deleted);
        d.Press(&PageSettings::Command2_Click);

        const QString gone = c.pages.at(c.deleted);
        EXPECT_EQ(d.logic.List1(), c.left) << gone.toStdString();
        EXPECT_EQ(d.Lines(), c.left) << gone.toStdString();
        EXPECT_EQ(d.Ini(gone, "URL"), "(none)");
        EXPECT_EQ(d.Ini(gone, "SCRIPT"), "(none)");
        EXPECT_EQ(d.Ini(gone, "LAYOUT"), "(none)");
        EXPECT_EQ(d.Ini(url(gone), "REF"), "(none)");
        for (const QString& page : c.left) {
            EXPECT_EQ(d.Ini(page, "URL"), url(page));
            EXPECT_EQ(d.Ini(url(page), "REF"), ref(page));
        }
        EXPECT_EQ(d.logic.ListIndex(), c.shown);
        EXPECT_EQ(d.logic.fields.chkScript, c.shown >= 0) << gone.toStdString();
        EXPECT_EQ(d.logic.fields.cmbLayout, c.shown >= 0 ? 2 : 0) << gone.toStdString();
        if (c.shown < 0) {
            EXPECT_EQ(d.Shown(), (QStringList{"", "", "", ""}));
        } else {
            const QString page = c.left.at(c.shown);
            EXPECT_EQ(d.Shown(), (QStringList{page, url(page), "20", ref(page)}));
        }
    }
}

TEST(PageSettings, IntervalThatIsNoNumberIsStoredAsTenWhenAnotherPageIsChosen) {
    Dialog d;
    d.Register("Pics", "http://pics.example/");
    d.Register("Other", "http://other.example/");
    d.logic.Form_Load();
    d.Type(Control::txtInterval, "5x");
    // Choose first moves the focus to the list, so the interval field is left while Pics is still
    // shown and the 10 goes to Pics. The saves that follow find the corrected 10 in the field,
    // hence a single message.
    d.Choose(1);
    EXPECT_EQ(d.Ini("Pics", "INTERVAL"), "10");
    EXPECT_EQ(d.Shown(), (QStringList{"Other", "http://other.example/", "20", ""}));
    EXPECT_EQ(d.dialogs.messages, QStringList{kUnfitInterval});
}

// The schedule reads an interval as a 16-bit whole number, so "1.5"
// would be read as 0 and the page scanned by the start pass only. The dialog
// stores only a whole number from 0 to 32767; any other text becomes "10",
// with a message, and an empty field becomes "10" without one. Both
// places that store the interval are tried: leaving the field, and a save
// (here "ＯＫ") while the focus is elsewhere.
TEST(PageSettings, OnlyAWholeIntervalFromZeroTo32767IsStored) {
    const struct {
        QString typed;
        QString stored;
        bool refused;
    } cases[] = {
        {"1.5", "10", true},   {"-1", "10", true},  {"32768", "10", true},     {"abc", "10", true},
        {" 2.5 ", "10", true}, {"1e3", "10", true}, {"", "10", false},         {"  ", "10", false},
        {"0", "0", false},     {"10", "10", false}, {"32767", "32767", false}, {" 5 ", "5", false},
    };
    for (const auto& c : cases) {
        // The first round corrects the text in the handler for leaving the field. The second puts
        // it into the field while the list has the focus, so that handler never sees it and the
        // save by OK has to correct it alone.
        for (const bool leaveTheField : {true, false}) {
            Dialog d;
            d.Register("Pics", "http://pics.example/");
            d.Register("Other", "http://other.example/");
            d.logic.Form_Load();
            const std::string what =
                "\"" + c.typed.toStdString() + (leaveTheField ? "\" left" : "\" saved");
            if (leaveTheField) {
                d.Type(Control::txtInterval, c.typed);
                d.window.MoveFocus(Control::txtRef);
                // The comparison trims the stored value, so it holds whether " 5 " is stored with
                // its spaces or without them.
                EXPECT_EQ(d.Ini("Pics", "INTERVAL").trimmed(), c.stored) << what;
                EXPECT_EQ(d.dialogs.messages.size(), c.refused ? 1 : 0) << what;
                // Choosing another page saves the field again: no second word.
                d.Choose(1);
            } else {
                d.window.MoveFocus(Control::List1);
                d.logic.fields.txtInterval = c.typed;
                d.Press(&PageSettings::Command3_Click);
            }
            EXPECT_EQ(d.Ini("Pics", "INTERVAL").trimmed(), c.stored) << what;
            EXPECT_EQ(d.dialogs.messages, c.refused ? QStringList{kUnfitInterval} : QStringList{})
                << what;
            // Looked at only in this round, because in the other one the field already shows the
            // interval of the page chosen last.
            if (!leaveTheField && c.stored == "10") {
                EXPECT_EQ(d.logic.fields.txtInterval, "10") << what;
            }
        }
    }
}

// An address names the section that holds the page's referer and that Delete
// removes; "conf" would name the general settings. Every address that is not
// empty and not an http or https address is refused, wherever the dialog
// stores one, and the field shows the page's stored address again.
TEST(PageSettings, AnAddressThatIsNoWebAddressIsRefusedAndTheFixedSectionsSurvive) {
    const QString refused[] = {"conf",
                               "CONF",
                               "Default",
                               "connection",
                               "file:///etc/passwd",
                               "javascript:alert(1)",
                               " http://x.example/",
                               "pics.example"};
    for (const QString& address : refused) {
        for (const bool leaveTheField : {true, false}) {
            Dialog d;
            // Both fixed sections get values beforehand, so a write into them or a removal would
            // show up as a changed or missing key.
            d.settings.WriteIni("CONF", "TIMEOUT", "10");
            d.settings.WriteIni("CONF", "USERAGENT", "agent");
            d.settings.WriteIni("Default", "Interval", "15");
            d.Register("Pics", "http://pics.example/", "http://ref.example/");
            d.logic.Form_Load();
            const std::string what = address.toStdString() + (leaveTheField ? " left" : " saved");
            if (leaveTheField) {
                d.Type(Control::txtAdd, address);
                d.window.MoveFocus(Control::txtRef);
                EXPECT_EQ(d.dialogs.messages, QStringList{kUnfitAddress}) << what;
                EXPECT_EQ(d.logic.fields.txtAdd, "http://pics.example/") << what;
                d.Type(Control::txtRef, "http://ref2.example/");
                // Choosing the same page saves its fields once more. The stored address is back in
                // the field by then, so the message is not repeated.
                d.Choose(0);
            } else {
                d.window.MoveFocus(Control::List1);
                // Set directly with the focus in the list: the address field is never left, and
                // the save by OK has to refuse the text itself.
                d.logic.fields.txtAdd = address;
                d.logic.fields.txtRef = "http://ref2.example/";
                d.Press(&PageSettings::Command3_Click);
            }
            EXPECT_EQ(d.dialogs.messages, QStringList{kUnfitAddress}) << what;
            EXPECT_EQ(d.Ini("Pics", "URL"), "http://pics.example/") << what;
            // The referer typed along with the refused address must not open or extend a section
            // of that name.
            EXPECT_EQ(d.Ini(address, "REF"), "(none)") << what;
            EXPECT_EQ(d.Ini("CONF", "TIMEOUT"), "10") << what;
            EXPECT_EQ(d.Ini("CONF", "USERAGENT"), "agent") << what;
            EXPECT_EQ(d.Ini("Default", "Interval"), "15") << what;

            // Deleting the page afterwards leaves them too.
            d.dialogs.messages.clear();
            d.Choose(0);
            d.Press(&PageSettings::Command2_Click);
            EXPECT_TRUE(d.logic.List1().isEmpty()) << what;
            EXPECT_EQ(d.Ini("CONF", "TIMEOUT"), "10") << what;
            EXPECT_EQ(d.Ini("CONF", "USERAGENT"), "agent") << what;
            EXPECT_EQ(d.Ini("Default", "Interval"), "15") << what;
        }
    }
}

TEST(PageSettings, WebAddressesInAnyLetterCaseAreStoredAndNoAddressIsRefused) {
    const struct {
        QString address;
        QString stored;  // what the page keeps
        QStringList messages;
    } cases[] = {
        {"https://secure.example/", "https://secure.example/", {}},
        {"HTTP://PICS.EXAMPLE/", "HTTP://PICS.EXAMPLE/", {}},
        // A registered page keeps the address it has.
        {"", "http://pics.example/", {kUnfitAddress}},
        {"http://", "http://pics.example/", {kUnfitAddress}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        Dialog d;
        d.Register("Pics", "http://pics.example/");
        d.logic.Form_Load();
        d.Type(Control::txtAdd, c.address);
        d.window.MoveFocus(Control::txtInterval);
        EXPECT_EQ(d.Ini("Pics", "URL"), c.stored);
        EXPECT_EQ(d.logic.fields.txtAdd, c.stored);
        EXPECT_EQ(d.dialogs.messages, c.messages);
    }
}

// A new page goes into the page list, where every scan finds it, only with
// an address the page loader can load; leaving its address empty says so.
TEST(PageSettings, ANewPageIsRegisteredOnlyWithALoadableAddress) {
    const QString noAddress = QStringLiteral(
        "アドレスのないページは登録できません。http:// か https:// "
        "で始まるアドレスを入れてください");
    Dialog d;
    d.Register("Other", "http://other.example/");
    d.logic.Form_Load();
    for (const QString address : {"", "http://"}) {
        SCOPED_TRACE(address.toStdString());
        d.dialogs.messages.clear();
        d.Press(&PageSettings::Command1_Click);
        d.Type(Control::txtName, "News");
        d.Type(Control::txtAdd, address);
        d.window.MoveFocus(Control::txtInterval);
        EXPECT_EQ(d.dialogs.messages, QStringList{noAddress});
        EXPECT_EQ(d.logic.fields.txtAdd, "");
        d.Press(&PageSettings::Command3_Click);
        EXPECT_EQ(d.Lines(), QStringList{"Other"});
        EXPECT_EQ(d.Ini("News", "URL"), "(none)");
        d.logic.Form_Load();
        EXPECT_EQ(d.logic.List1(), QStringList{"Other"});
    }
    d.Press(&PageSettings::Command1_Click);
    d.Type(Control::txtName, "News");
    d.Type(Control::txtAdd, "http://news.example/");
    d.Press(&PageSettings::Command3_Click);
    EXPECT_EQ(d.Lines(), (QStringList{"Other", "News"}));
    EXPECT_EQ(d.Ini("News", "URL"), "http://news.example/");
}

TEST(PageSettings, ARefusedAddressOfANewPageLeavesTheFieldEmpty) {
    Dialog d;
    d.settings.WriteIni("CONF", "TIMEOUT", "10");
    d.logic.Form_Load();
    d.Press(&PageSettings::Command1_Click);
    d.Type(Control::txtName, "News");
    d.Type(Control::txtAdd, "conf");
    d.Type(Control::txtRef, "http://ref.example/");
    d.Press(&PageSettings::Command3_Click);
    EXPECT_EQ(d.dialogs.messages, QStringList{kUnfitAddress});
    EXPECT_EQ(d.logic.fields.txtAdd, "");
    EXPECT_EQ(d.Ini("News", "URL"), "(none)");
    EXPECT_TRUE(d.Lines().isEmpty());
    EXPECT_EQ(d.Ini("conf", "REF"), "(none)");
    EXPECT_EQ(d.Ini("CONF", "TIMEOUT"), "10");
}

// A page stored by an older version with the address "conf": its referer sat
// in [CONF]. Leaving or deleting it never removes the fixed section; the
// address is refused again when the page is saved on its way out.
TEST(PageSettings, DeleteNeverRemovesAFixedSectionNamedByAnOldAddress) {
    Dialog d;
    d.settings.WriteIni("CONF", "TIMEOUT", "10");
    d.settings.WriteIni("CONF", "USERAGENT", "agent");
    // Registered straight into the files, past the check that would refuse this address in the
    // dialog.
    d.Register("Pics", "conf");
    d.Register("Other", "http://other.example/", "http://ref.example/");
    d.logic.Form_Load();
    // Loading shows the stored address unchecked and without a message; the check belongs to
    // saving.
    EXPECT_EQ(d.logic.fields.txtAdd, "conf");
    d.Press(&PageSettings::Command2_Click);

    EXPECT_EQ(d.dialogs.messages, QStringList{kUnfitAddress});
    EXPECT_EQ(d.logic.List1(), QStringList{"Other"});
    EXPECT_EQ(d.Lines(), QStringList{"Other"});
    EXPECT_EQ(d.Ini("Pics", "URL"), "(none)");
    EXPECT_EQ(d.Ini("CONF", "TIMEOUT"), "10");
    EXPECT_EQ(d.Ini("CONF", "USERAGENT"), "agent");
    EXPECT_EQ(d.Ini("http://other.example/", "REF"), "http://ref.example/");
}

// A page imported from a window without a title can be named by its address;
// another page with that address must not delete it.
TEST(PageSettings, DeleteKeepsAnAddressSectionThatIsAnotherPagesNameSection) {
    Dialog d;
    // Name and address are the same text, so one section holds the URL, the interval and the
    // referer of this page. Mirror gives that address in capitals, so the comparison that protects
    // the section has to ignore letter case.
    d.Register("http://a.example/", "http://a.example/");
    d.Register("Mirror", "HTTP://A.EXAMPLE/");
    d.logic.Form_Load();
    d.Choose(1);
    d.Press(&PageSettings::Command2_Click);
    EXPECT_EQ(d.logic.List1(), QStringList{"http://a.example/"});
    EXPECT_EQ(d.Ini("Mirror", "URL"), "(none)");
    EXPECT_EQ(d.Ini("http://a.example/", "URL"), "http://a.example/");
    EXPECT_EQ(d.Ini("http://a.example/", "INTERVAL"), "20");

    // The page itself deletes its one section.
    d.Choose(0);
    // Here the address section is the page's own name section. The protection must look at the
    // other pages only, or the page could never be removed completely.
    d.Press(&PageSettings::Command2_Click);
    EXPECT_EQ(d.Ini("http://a.example/", "URL"), "(none)");
    EXPECT_TRUE(d.dialogs.messages.isEmpty());
}

// A page list brought over from a machine with another code page holds a
// name whose bytes are no text in this locale. Deleting another page keeps
// that line byte for byte.
TEST(PageSettings, DeleteKeepsAShiftJisLineOfThePageListByteForByte) {
    const QByteArray shiftJis("\x82\xd2\x82\xb1\x82\xdd\x82\xaf\x92\xa0");  // ぴこみけ帳
    // If the bytes survived the way to text and back, a delete that rewrote the whole list as text
    // would pass as well and the test would prove nothing.
    ASSERT_NE(platform::ToLocal(platform::FromLocal(shiftJis)), shiftJis)
        << "the bytes must be no text in the test's locale";
    Dialog d;
    d.folder.Write("config.txt", "Pics\r\n\r\n" + shiftJis + "\r\n\r\nNews\r\n\r\n");
    d.settings.WriteIni("Pics", "URL", "http://pics.example/");
    d.settings.WriteIni("News", "URL", "http://news.example/");
    d.logic.Form_Load();
    // The unreadable line still counts as an entry. The index used for the second delete relies on
    // that.
    ASSERT_EQ(d.logic.List1().size(), 3);
    d.Press(&PageSettings::Command2_Click);

    // Pics goes together with one line break, and one break is added at the end of the file: six
    // before, six after. The bytes in between are not touched.
    EXPECT_EQ(d.folder.Read("config.txt"), "\r\n" + shiftJis + "\r\n\r\nNews\r\n\r\n\r\n");
    d.Choose(1);  // News, after the name of Shift_JIS bytes
    d.Press(&PageSettings::Command2_Click);
    EXPECT_EQ(d.folder.Read("config.txt"), "\r\n" + shiftJis + "\r\n\r\n\r\n\r\n\r\n");
}

TEST(PageSettings, RefererIsStoredUnderTheAddressAndShownAgain) {
    Dialog d;
    d.Register("Pics", "http://pics.example/");
    d.Register("Other", "http://other.example/");
    d.logic.Form_Load();
    d.Type(Control::txtRef, "http://ref.example/");
    // The referer field is left while Pics is still shown, so its text is filed under the address
    // of Pics. Only then are the fields filled from Other, whose referer is empty.
    d.Choose(1);
    EXPECT_EQ(d.logic.fields.txtRef, "");
    d.Choose(0);
    EXPECT_EQ(d.logic.fields.txtRef, "http://ref.example/");
    EXPECT_EQ(d.Ini("http://pics.example/", "REF"), "http://ref.example/");
}

// The check box is stored in the page's name section, at once when the user
// toggles it or with the other fields when the page is left, and shown again
// when the page is chosen once more. The stored value starts as the opposite,
// so each store shows.
TEST(PageSettings, TheScriptBoxIsStoredInTheNameSectionAndShownAgain) {
    const struct {
        bool checked;
        bool toggled;  // false: the window wrote the state, choosing another page saves it
    } cases[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto& c : cases) {
        const std::string what = std::string(c.checked ? "checked" : "unchecked") +
                                 (c.toggled ? ", toggled" : ", saved");
        Dialog d;
        d.Register("Pics", "http://pics.example/");
        d.Register("Other", "http://other.example/");
        d.settings.WriteIni("Pics", "SCRIPT", c.checked ? "0" : "1");
        d.logic.Form_Load();
        const QString stored = c.checked ? "1" : "0";
        if (c.toggled) {
            // The click handler stores the state itself, so the file is checked before any other
            // page is chosen.
            d.Check(c.checked);
            EXPECT_EQ(d.Ini("Pics", "SCRIPT"), stored) << what;
        } else {
            // With the focus already in the list, Choose causes no focus change. The state set
            // here without a click is therefore saved by List1_Click alone.
            d.window.MoveFocus(Control::List1);
            d.logic.fields.chkScript = c.checked;
        }
        d.Choose(1);
        EXPECT_FALSE(d.logic.fields.chkScript) << what;
        d.Choose(0);
        EXPECT_EQ(d.logic.fields.chkScript, c.checked) << what;
        EXPECT_EQ(d.Ini("Pics", "SCRIPT"), stored) << what;
        EXPECT_EQ(d.Ini("http://pics.example/", "SCRIPT"), "(none)") << what;
        // Other was registered without this key. Being shown and left again stored its unchecked
        // box as 0.
        EXPECT_EQ(d.Ini("Other", "SCRIPT"), "0") << what;
    }
}

// Only "1" turns the scripts on; any other hand-written value, or none, shows
// the box unchecked, also after a page whose box was checked.
TEST(PageSettings, OnlyAStoredOneShowsTheScriptBoxChecked) {
    const struct {
        std::optional<QString> stored;  // nothing: no key
        bool checked;
    } cases[] = {{"1", true},  {"yes", false}, {"0", false},         {"", false},
                 {"2", false}, {"on", false},  {std::nullopt, false}};
    for (const auto& c : cases) {
        const std::string what = c.stored ? "\"" + c.stored->toStdString() + "\"" : "none";
        Dialog d;
        d.Register("Other", "http://other.example/");
        // Pics comes second on purpose: the box is checked for Other first, so an unchecked box
        // for Pics has to come from reading its value and cannot be a leftover.
        d.Register("Pics", "http://pics.example/");
        d.settings.WriteIni("Other", "SCRIPT", "1");
        if (c.stored) {
            d.settings.WriteIni("Pics", "SCRIPT", *c.stored);
        }
        d.logic.Form_Load();
        ASSERT_TRUE(d.logic.fields.chkScript);
        d.Choose(1);
        EXPECT_EQ(d.logic.fields.chkScript, c.checked) << what;
    }
}

// The layout is stored in the page's name section, at once when the user
// chooses an entry or with the other fields when the page is left, and shown
// again when the page is chosen once more; the other page keeps its own.
TEST(PageSettings, TheLayoutIsStoredInTheNameSectionAndShownAgain) {
    for (const bool chosen : {true, false}) {  // false: the window wrote it, leaving saves it
        SCOPED_TRACE(chosen ? "chosen" : "saved");
        Dialog d;
        d.Register("Pics", "http://pics.example/");
        d.Register("Other", "http://other.example/");
        d.settings.WriteIni("Other", "LAYOUT", "1");
        d.logic.Form_Load();
        for (const int index : {1, 2, 0}) {
            const QString stored = QString::number(index);
            if (chosen) {
                d.ChooseLayout(index);
                EXPECT_EQ(d.Ini("Pics", "LAYOUT"), stored);
            } else {
                d.window.MoveFocus(Control::List1);
                d.logic.fields.cmbLayout = index;
            }
            d.Choose(1);
            EXPECT_EQ(d.logic.fields.cmbLayout, 1);
            d.Choose(0);
            EXPECT_EQ(d.logic.fields.cmbLayout, index);
            EXPECT_EQ(d.Ini("Pics", "LAYOUT"), stored);
            EXPECT_EQ(d.Ini("http://pics.example/", "LAYOUT"), "(none)");
            EXPECT_EQ(d.Ini("Other", "LAYOUT"), "1");
        }
    }
}

// Only "1" and "2" choose another layout than the first; any other
// hand-written value, or none, shows the first entry. The page shown before
// has another layout, so each case shows a change.
TEST(PageSettings, OnlyAStoredOneOrTwoShowsAnotherLayout) {
    const struct {
        std::optional<QString> stored;  // nothing: no key
        int shown;
    } cases[] = {{std::nullopt, 0}, {"0", 0}, {"1", 1}, {"2", 2}, {"7", 0}, {"x", 0}};
    for (const auto& c : cases) {
        const std::string what = c.stored ? "\"" + c.stored->toStdString() + "\"" : "none";
        Dialog d;
        d.Register("Other", "http://other.example/");
        d.Register("Pics", "http://pics.example/");
        const int before = c.shown == 2 ? 1 : 2;
        d.settings.WriteIni("Other", "LAYOUT", QString::number(before));
        if (c.stored) {
            d.settings.WriteIni("Pics", "LAYOUT", *c.stored);
        }
        d.logic.Form_Load();
        ASSERT_EQ(d.logic.fields.cmbLayout, before);
        d.Choose(1);
        EXPECT_EQ(d.logic.fields.cmbLayout, c.shown) << what;
    }
}

TEST(PageSettings, FieldsTheScriptBoxAndTheLayoutWithoutANameSendTheFocusBackAndStoreNothing) {
    Dialog d;
    d.Register("Pics", "http://pics.example/");
    d.logic.Form_Load();
    d.Press(&PageSettings::Command1_Click);
    const QByteArray before = d.Files();
    for (Control field : {Control::txtAdd, Control::txtInterval, Control::txtRef}) {
        d.window.MoveFocus(field);
        EXPECT_EQ(d.window.focus, Control::txtName);
    }
    d.Check(true);
    EXPECT_EQ(d.window.focus, Control::txtName);
    d.ChooseLayout(2);
    EXPECT_EQ(d.window.focus, Control::txtName);
    EXPECT_EQ(d.logic.fields.cmbLayout, 2);
    d.window.MoveFocus(Control::List1);
    EXPECT_EQ(d.Files(), before);
}

TEST(PageSettings, OkStoresTheShownPageAndCloses) {
    Dialog d;
    d.Register("Pics", "http://pics.example/");
    d.logic.Form_Load();
    d.Type(Control::txtAdd, "http://new.example/");
    d.Press(&PageSettings::Command3_Click);
    EXPECT_EQ(d.window.closes, 1);
    EXPECT_EQ(d.Ini("Pics", "URL"), "http://new.example/");
    // The empty referer of the page is written under its new address; a missing key would read as
    // (none).
    EXPECT_EQ(d.Ini("http://new.example/", "REF"), "");
}

TEST(PageSettings, DoubleClickOpensTheStoredWebAddressOnly) {
    Dialog d;
    d.Register("Pics", "http://pics.example/");
    const struct {
        QString stored;
        bool opened;
    } cases[] = {
        {"http://pics.example/a?b=1", true},
        {"https://secure.example/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // Written into the file directly, since the dialog itself would refuse to store the file
        // and javascript addresses. The double click therefore has to check what it reads.
        d.settings.WriteIni("Pics", "URL", c.stored);
        // Loading shows the only page again, so the double click below acts on the address just
        // written.
        d.logic.Form_Load();
        d.window.opened.clear();
        d.logic.List1_DblClick();
        EXPECT_EQ(d.window.opened, c.opened ? QList<QUrl>{QUrl(c.stored)} : QList<QUrl>{})
            << c.stored.toStdString();
    }
}
