// Registering a page from an open browser window: the drop-down list of
// windows, the choice of one, and the import of a dropped address.

#include <gtest/gtest.h>

#include "PageSettingsDialog.h"
#include "QStringPrinter.h"

using platform::BrowserWindow;

namespace {

// The import compares addresses letter for letter, so the cases below vary the letter case or the
// final slash to miss a window.
const QString kNewsAddress = QStringLiteral("http://news.example/top.html");

// A dialog showing the page "Pics" with a referer, its scripts on and its
// second layout, the focus in its address field, and a Default Interval that
// the import must not take.
struct ImportDialog : Dialog {
    ImportDialog() {
        settings.WriteIni("Default", "Interval", "30");
        Register("Pics", "http://pics.example/", "http://ref.example/");
        settings.WriteIni("Pics", "SCRIPT", "1");
        settings.WriteIni("Pics", "LAYOUT", "2");
        logic.Form_Load();
        Type(Control::txtAdd, "http://pics.example/new/");
    }

    // Drops down the list and chooses the entry showing `title`.
    void ChooseWindow(const QString& title) {
        // Combo1_Click takes an index into the list that the last drop-down filled, so the order
        // matters. indexOf gives the first of two equal titles. A failed assertion leaves this
        // function only, and the test goes on.
        logic.Combo1_DropDown();
        const qsizetype index = logic.Combo1().indexOf(title);
        ASSERT_GE(index, 0) << title.toStdString();
        logic.Combo1_Click(int(index));
    }
};

}  // namespace

TEST(PageImport, DropDownOffersTheWebWindowsByTitleInTheirOrder) {
    ImportDialog d;
    d.logic.Combo1_DropDown();
    EXPECT_TRUE(d.logic.Combo1().isEmpty()) << "no browser profile: no collection";

    // The local file and the ftp address drop out, the address in capitals stays, and the line
    // break is taken out of the last title: three entries remain of five.
    d.home.Show({{"file:///home/u/a.html", "Local file"},
                 {"https://b.example/", "B page"},
                 {"HTTP://C.EXAMPLE/", "C page"},
                 {"ftp://d.example/", "D files"},
                 {"http://e.example/", "Two\r\nlines"}});
    d.logic.Combo1_DropDown();
    EXPECT_EQ(d.logic.Combo1(), (QStringList{"B page", "C page", "Twolines"}));

    d.logic.Combo1_DropDown();
    EXPECT_EQ(d.logic.Combo1().size(), 3) << "each drop-down starts afresh";
}

TEST(PageImport, ChoosingAWindowRegistersItsTitleAndAddressAtOnce) {
    ImportDialog d;
    d.home.Show({{"http://other.example/", "Other page"},
                 {kNewsAddress, "News"},
                 {"http://news2.example/", "News"}});
    d.ChooseWindow("News");

    EXPECT_TRUE(d.dialogs.messages.isEmpty());
    EXPECT_EQ(d.logic.List1(), (QStringList{"Pics", "News"}));
    EXPECT_EQ(d.logic.ListIndex(), 1);
    EXPECT_EQ(d.Shown(), (QStringList{"News", kNewsAddress, "10", ""}));
    EXPECT_EQ(d.window.focus, Control::txtName);
    EXPECT_EQ(d.logic.OldName(), "News");
    // Only the first window of that title is imported.
    EXPECT_EQ(d.Ini("News", "URL"), kNewsAddress);
    EXPECT_EQ(d.Ini("News", "INTERVAL"), "10");
    EXPECT_FALSE(d.logic.fields.chkScript);
    EXPECT_EQ(d.Ini("News", "SCRIPT"), "0");
    EXPECT_EQ(d.logic.fields.cmbLayout, 0);
    EXPECT_EQ(d.Ini("News", "LAYOUT"), "0");
    EXPECT_EQ(d.Ini(kNewsAddress, "REF"), "");
    EXPECT_EQ(d.Ini("http://news2.example/", "REF"), "(none)");
    EXPECT_EQ(d.Lines(), (QStringList{"Pics", "News"}));
    // The page shown before keeps what was typed into it and its referer.
    EXPECT_EQ(d.Ini("Pics", "URL"), "http://pics.example/new/");
    EXPECT_EQ(d.Ini("http://pics.example/", "REF"), "http://ref.example/");
    EXPECT_EQ(d.Ini("Pics", "SCRIPT"), "1");
    EXPECT_EQ(d.Ini("Pics", "LAYOUT"), "2");

    // Leaving the name field unchanged neither registers nor renames.
    const QByteArray after = d.Files();
    d.window.MoveFocus(Control::txtAdd);
    EXPECT_EQ(d.Files(), after);
    EXPECT_EQ(d.logic.List1(), (QStringList{"Pics", "News"}));
}

TEST(PageImport, ATitleWithLineBreaksBecomesANameOnOneLine) {
    ImportDialog d;
    // The page list holds one name a line, so a break kept in the title would split the page in
    // two. The lone line feed at the end has to go as well.
    d.home.Show({{kNewsAddress, "Daily\r\nNews\n"}});
    d.ChooseWindow("DailyNews");
    EXPECT_EQ(d.Lines(), (QStringList{"Pics", "DailyNews"}));
    EXPECT_EQ(d.Ini("DailyNews", "URL"), kNewsAddress);
}

TEST(PageImport, AnImportWhileTheNameFieldHasTheFocusCompletesAtOnce) {
    ImportDialog d;
    d.home.Show({{kNewsAddress, "News"}});
    d.window.MoveFocus(Control::txtName);
    d.logic.GetURLFromOut(kNewsAddress);
    EXPECT_EQ(d.Lines(), (QStringList{"Pics", "News"}));
    EXPECT_EQ(d.Ini("News", "URL"), kNewsAddress);
    EXPECT_EQ(d.Shown(), (QStringList{"News", kNewsAddress, "10", ""}));
    EXPECT_EQ(d.logic.fields.cmbLayout, 0);
    EXPECT_EQ(d.Ini("News", "LAYOUT"), "0");
}

TEST(PageImport, ImportsNothingWithoutAnExactlyMatchingFitWindow) {
    const struct {
        const char* why;
        QList<BrowserWindow> windows;
        QString chosenTitle;  // empty: the address is dropped instead
        QString dropped;
        QStringList messages;
    } cases[] = {
        {"address in capitals is offered but not imported",
         {{"HTTP://NEWS.EXAMPLE/", "News"}},
         "News",
         {},
         {}},
        {"title already registered", {{kNewsAddress, "Pics"}}, "Pics", {}, {kDuplicate}},
        {"title registered in other letter case",
         {{kNewsAddress, "PICS"}},
         "PICS",
         {},
         {SameNameInOtherCase("Pics")}},
        {"title too short for a page name", {{kNewsAddress, "abc"}}, "abc", {}, {kUnfit}},
        {"dropped address differs in letter case",
         {{kNewsAddress, "News"}},
         {},
         "http://News.example/top.html",
         {}},
        {"dropped address has a trailing slash",
         {{"http://news.example/", "News"}},
         {},
         "http://news.example",
         {}},
        {"window with an empty title", {{kNewsAddress, ""}}, {}, kNewsAddress, {}},
        {"chosen window's address only begins with http",
         {{"httpx://news.example/", "News"}},
         "News",
         {},
         {kUnfitAddress}},
        {"dropped address of a window showing a local file",
         {{"file:///home/u/a.html", "News"}},
         {},
         "file:///home/u/a.html",
         {kUnfitAddress}},
        {"address holding a line break",
         {{kNewsAddress + "\r\nx", "News"}},
         {},
         kNewsAddress + "\r\nx",
         {}},
    };
    for (const auto& c : cases) {
        ImportDialog d;
        d.home.Show(c.windows);
        const QByteArray before = d.Files();
        if (c.chosenTitle.isEmpty()) {
            d.logic.GetURLFromOut(c.dropped);
        } else {
            d.ChooseWindow(c.chosenTitle);
        }
        EXPECT_EQ(d.dialogs.messages, c.messages) << c.why;
        EXPECT_EQ(d.logic.List1(), QStringList{"Pics"}) << c.why;
        EXPECT_EQ(d.Lines(), QStringList{"Pics"}) << c.why;
        if (d.logic.fields.txtAdd == c.dropped) {
            // No window shows that address: a new page waits for its name,
            // the page shown before keeping what was typed into it.
            EXPECT_EQ(d.Shown(), (QStringList{"", c.dropped, "", ""})) << c.why;
            EXPECT_EQ(d.Ini("Pics", "URL"), "http://pics.example/new/") << c.why;
        } else {
            EXPECT_EQ(d.Files(), before) << c.why;
        }
    }
}

// With no open window showing it, a dropped address starts a new page with
// that address, its name to be typed; leaving the name field registers it.
// That holds also where the name field had the focus on the page shown.
TEST(PageImport, ADroppedAddressThatNoWindowShowsStartsANewPageWithIt) {
    for (const bool nameFocused : {false, true}) {
        SCOPED_TRACE(nameFocused ? "name field focused" : "address field focused");
        ImportDialog d;
        if (nameFocused) {
            d.window.MoveFocus(Control::txtName);
        }
        d.logic.GetURLFromOut(kNewsAddress);
        d.logic.Combo1_Click(0);
        EXPECT_TRUE(d.dialogs.messages.isEmpty());
        EXPECT_EQ(d.Shown(), (QStringList{"", kNewsAddress, "", ""}));
        EXPECT_EQ(d.logic.fields.cmbLayout, 0);
        EXPECT_EQ(d.window.focus, Control::txtName);
        EXPECT_EQ(d.Lines(), QStringList{"Pics"});

        d.Type(Control::txtName, "Daily news");
        d.Press(&registry::PageSettings::Command1_Click);
        EXPECT_EQ(d.Lines(), (QStringList{"Pics", "Daily news"}));
        EXPECT_EQ(d.logic.List1(), (QStringList{"Pics", "Daily news"}));
        EXPECT_EQ(d.Ini("Daily news", "URL"), kNewsAddress);
        EXPECT_EQ(d.Ini("Daily news", "INTERVAL"), "30");  // the Default Interval
        EXPECT_EQ(d.Ini("Daily news", "LAYOUT"), "0");
        EXPECT_EQ(d.Ini("Pics", "URL"), "http://pics.example/new/");  // kept as typed
        EXPECT_TRUE(d.dialogs.messages.isEmpty());
    }
}
