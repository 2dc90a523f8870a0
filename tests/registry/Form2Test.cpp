#include "registry/Form2.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <initializer_list>

#include "BrowserHome.h"
#include "LayoutRules.h"
#include "QStringPrinter.h"
#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "platform/core/LocaleText.h"
#include "storage/PageList.h"
#include "storage/SettingsFile.h"

using registry::Form2;

namespace {

// Takes the addresses that the dialog hands to the user's browser.
class BrowserStandIn : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> opened;

  public slots:
    void Open(const QUrl& address) { opened.append(address); }
};

class Form2Test : public testing::Test {
  protected:
    void SetUp() override {
        QDesktopServices::setUrlHandler("http", &browser, "Open");
        QDesktopServices::setUrlHandler("https", &browser, "Open");
    }
    void TearDown() override {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }

    void Register(const QString& name) {
        pages.AccessPageList({}, {}, "NEW", name);
        settings.WriteIni(name, "URL", Url(name));
        settings.WriteIni(name, "INTERVAL", "20");
    }
    static QString Url(const QString& name) { return "http://" + name.toLower() + ".example/"; }
    QString Ini(const QString& section, const QString& key) const {
        return settings.ReadIni(section, key, "(none)");
    }
    QStringList Lines() const {
        return platform::FromLocal(folder.Read("config.txt")).split("\r\n", Qt::SkipEmptyParts);
    }

    void Open() {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    QPoint Entry(int row) const {
        return form.List1()->visualItemRect(form.List1()->item(row)).center();
    }
    void ClickEntry(int row, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(form.List1()->viewport(), button, {}, Entry(row));
    }
    // As the window system delivers a double click: a click, then a second
    // press that comes as the double click, then its release.
    void DoubleClickEntry(int row) {
        QWidget* viewport = form.List1()->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, Entry(row));
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, Entry(row));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, Entry(row));
    }
    static void Retype(QLineEdit* box, const QString& text) {
        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        QTest::keyClicks(box, text);
    }
    static QWidget* Focus() { return QApplication::focusWidget(); }

    TempFolder folder;
    storage::SettingsFile settings{folder.Path(), "pikomike"};
    storage::PageList pages{folder.Path()};
    RecordingDialogs dialogs;
    BrowserStandIn browser;
    Form2 form{settings, pages, dialogs};
};

}  // namespace

// The list on the left; on the right each field under its label, top to
// bottom in tab order, the check box under them and the layout list right of
// its label under that; the bottom row under both, lined up with their edges.
TEST_F(Form2Test, FixedDialogWithEveryControlAtItsPlace) {
    EXPECT_EQ(form.windowTitle(), "ページ設定");
    EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(form.windowFlags() &
                 (Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.isModal());
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    Open();
    EXPECT_EQ(form.size(), form.minimumSize());

    const struct {
        QWidget* control;
        QString text;
        QString toolTip;
    } controls[] = {
        {form.List1(), "", "ダブルクリックでサイトを開きます。"},
        {form.txtName(), "", "わかりやすい名前に変更できます。"},
        {form.txtAdd(), "http://", ""},
        {form.txtInterval(), "10", "この間隔で収集します。"},
        {form.txtRef(), "", "リンク元を設定します。"},
        {form.chkScript(), "スクリプトを実行する",
         "スクリプトで作られるページで使います。読み込みは遅くなります。"},
        {form.cmbLayout(), "自動（直接リンク／サブページ）",
         "どのようにファイルへのリンクを探すか。"
         "自動で見つからないギャラリーは他の作りを試してください。"},
        {form.Command1(), "追加", ""},
        {form.Command2(), "削除", ""},
        {form.Combo1(), "", "現在開いているIE系ブラウザからインポートします。"},
        {form.Command3(), "ＯＫ", ""},
    };
    QList<QWidget*> placed;
    for (const auto& c : controls) {
        const std::string name = c.control->objectName().toStdString();
        EXPECT_EQ(c.control->toolTip(), c.toolTip) << name;
        if (auto* box = qobject_cast<QLineEdit*>(c.control)) {
            EXPECT_EQ(box->text(), c.text) << name;
        }
        if (auto* button = qobject_cast<QPushButton*>(c.control)) {
            EXPECT_EQ(button->text(), c.text) << name;
            EXPECT_LE(button->fontMetrics().horizontalAdvance(c.text) + 12, button->width());
        }
        if (auto* box = qobject_cast<QCheckBox*>(c.control)) {
            EXPECT_EQ(box->text(), c.text) << name;
            EXPECT_FALSE(box->isChecked()) << name;
            EXPECT_TRUE(TextFits(box));
        }
        if (auto* list = qobject_cast<QComboBox*>(c.control); list && !c.text.isEmpty()) {
            EXPECT_EQ(list->currentText(), c.text) << name;
            EXPECT_TRUE(TextFits(list));
        }
        EXPECT_LE(c.control->fontMetrics().height() + 4, c.control->height()) << name;
        placed << c.control;
    }

    // The labels in the order made, each with the field it names.
    const QList<QLabel*> shown = form.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    const QStringList texts = {
        "登録名",       "アドレス", "サーチインターバル", "分", "Referer　　　(空白時自動）",
        "ページの作り",
    };
    ASSERT_EQ(shown.size(), texts.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i]->text(), texts[i]);
        EXPECT_TRUE(TextFits(shown[i]));
        placed << shown[i];
    }
    EXPECT_TRUE(SitsAbove(shown[0], form.txtName()));
    EXPECT_TRUE(SitsAbove(form.txtName(), shown[1]));
    EXPECT_TRUE(SitsAbove(shown[1], form.txtAdd()));
    EXPECT_TRUE(SitsAbove(form.txtAdd(), shown[2]));
    EXPECT_TRUE(SitsAbove(shown[2], form.txtInterval()));
    EXPECT_TRUE(SitsLeftOf(form.txtInterval(), shown[3]));  // the unit
    EXPECT_TRUE(SitsAbove(form.txtInterval(), shown[4]));
    EXPECT_TRUE(SitsAbove(shown[4], form.txtRef()));
    EXPECT_TRUE(SitsAbove(form.txtRef(), form.chkScript()));
    EXPECT_TRUE(SitsAbove(form.chkScript(), shown[5]));
    EXPECT_TRUE(SitsLeftOf(shown[5], form.cmbLayout()));
    EXPECT_EQ(form.cmbLayout()->geometry().right(), form.txtRef()->geometry().right());
    for (const QWidget* field :
         std::initializer_list<const QWidget*>{form.txtName(), form.txtAdd(), form.txtInterval(),
                                               form.txtRef(), form.chkScript(), form.cmbLayout()}) {
        EXPECT_LT(form.List1()->geometry().right(), field->x()) << NameOf(field);
    }
    EXPECT_EQ(form.List1()->y(), shown[0]->y());

    EXPECT_TRUE(SitsLeftOf(form.Command1(), form.Command2()));
    EXPECT_TRUE(SitsLeftOf(form.Command2(), form.Combo1()));
    EXPECT_TRUE(SitsLeftOf(form.Combo1(), form.Command3()));
    EXPECT_LT(form.List1()->geometry().bottom(), form.Command1()->y());
    EXPECT_LT(form.cmbLayout()->geometry().bottom(), form.Combo1()->y());
    EXPECT_EQ(form.Command1()->x(), form.List1()->x());
    EXPECT_EQ(form.Command2()->geometry().right(), form.List1()->geometry().right());
    EXPECT_EQ(form.Combo1()->x(), form.txtRef()->x());
    EXPECT_EQ(form.Command3()->geometry().right(), form.txtRef()->geometry().right());
    EXPECT_TRUE(InsideWithoutOverlaps(form, placed));

    QStringList popup;
    for (const QAction* action : form.mnuPopup()->actions()) {
        popup << action->objectName() + ":" + action->text();
    }
    EXPECT_EQ(popup, (QStringList{"mnuAdd:追加", "mnuDelete:削除"}));
    EXPECT_EQ(form.Combo1()->placeholderText(), "IEから選ぶ");
    EXPECT_EQ(form.Combo1()->currentIndex(), -1);
    // The layouts in their stored order, to be chosen from the list only.
    QStringList layouts;
    for (int row = 0; row < form.cmbLayout()->count(); ++row) {
        layouts << form.cmbLayout()->itemText(row);
    }
    EXPECT_EQ(layouts, (QStringList{"自動（直接リンク／サブページ）", "ページに表示された画像",
                                    "サムネイルの先のページ"}));
    EXPECT_FALSE(form.cmbLayout()->isEditable());
    EXPECT_EQ(form.List1()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(Focus(), form.List1());
}

TEST_F(Form2Test, FocusChangesAndClicksReachTheLogicInTheWindowSystemsOrder) {
    Register("Pics");
    Register("Other");
    Open();
    EXPECT_EQ(form.txtName()->text(), "Pics");
    EXPECT_EQ(form.List1()->currentRow(), 0);

    // The field's lost focus, the list's got focus and its click come in
    // this order: "5x" is refused (one message) and "10" stored, then Other
    // shown.
    Retype(form.txtInterval(), "5x");
    ClickEntry(1);
    EXPECT_EQ(dialogs.messages.size(), 1);
    dialogs.messages.clear();
    EXPECT_EQ(Ini("Pics", "INTERVAL"), "10");
    EXPECT_EQ(form.txtName()->text(), "Other");
    EXPECT_EQ(form.txtInterval()->text(), "20");

    Retype(form.txtAdd(), "http://other2.example/");
    ClickEntry(0);
    EXPECT_EQ(Ini("Other", "URL"), "http://other2.example/");
    EXPECT_EQ(form.txtAdd()->text(), Url("Pics"));

    DoubleClickEntry(1);
    EXPECT_EQ(browser.opened, QList<QUrl>{QUrl("http://other2.example/")});

    // "追加" empties the fields and puts the focus in the name; leaving the
    // name with Tab lists the page, and leaving its address registers it.
    QTest::mouseClick(form.Command1(), Qt::LeftButton);
    EXPECT_EQ(Focus(), form.txtName());
    EXPECT_EQ(form.txtAdd()->text(), "");
    QTest::keyClicks(form.txtName(), "News");
    QTest::keyClick(form.txtName(), Qt::Key_Tab);
    EXPECT_EQ(Focus(), form.txtAdd());
    EXPECT_EQ(Lines(), (QStringList{"Pics", "Other"}));
    EXPECT_EQ(form.List1()->count(), 3);
    EXPECT_EQ(form.List1()->currentRow(), 2);
    EXPECT_EQ(form.txtInterval()->text(), "10");
    QTest::keyClicks(form.txtAdd(), "http://news.example/");

    // Going into the name records it; pressing "ＯＫ" leaves it, renaming.
    Retype(form.txtName(), "News2");
    QTest::mouseClick(form.Command3(), Qt::LeftButton);
    EXPECT_TRUE(form.isHidden());
    EXPECT_EQ(Lines(), (QStringList{"Pics", "Other", "News2"}));
    EXPECT_EQ(Ini("News2", "INTERVAL"), "10");
    EXPECT_EQ(Ini("News", "INTERVAL"), "(none)");
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// A click on the list saves the fields and shows the clicked page,
// also when it is the entry already chosen, such as after "追加" emptied the
// fields while the entry stayed highlighted.
TEST_F(Form2Test, AClickOnTheChosenEntrySavesTheFieldsAndShowsIt) {
    Register("Pics");
    Register("Other");
    Open();
    ClickEntry(1);
    EXPECT_EQ(form.txtName()->text(), "Other");

    QTest::mouseClick(form.Command1(), Qt::LeftButton);
    EXPECT_EQ(form.txtName()->text(), "");
    EXPECT_EQ(form.List1()->currentRow(), 1);
    ClickEntry(1);
    EXPECT_EQ(Focus(), form.List1());
    EXPECT_EQ(form.txtName()->text(), "Other");
    EXPECT_EQ(form.txtAdd()->text(), Url("Other"));
    EXPECT_EQ(form.txtInterval()->text(), "20");
    EXPECT_EQ(Lines(), (QStringList{"Pics", "Other"}));

    // The click itself saves: a field changed while the list keeps the
    // focus (no lost focus stores it) is stored by a click on that entry.
    form.txtInterval()->setText("30");
    ClickEntry(1);
    EXPECT_EQ(Ini("Other", "INTERVAL"), "30");
    EXPECT_EQ(form.txtInterval()->text(), "30");

    // The keys still choose, too.
    QTest::keyClick(form.List1(), Qt::Key_Up);
    EXPECT_EQ(form.List1()->currentRow(), 0);
    EXPECT_EQ(form.txtName()->text(), "Pics");
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// The interval field's lost focus, the list's got focus and its click each
// save the interval; a refused one is told once and becomes "10".
TEST_F(Form2Test, ARefusedIntervalIsToldOnceWhenAnotherPageIsClicked) {
    Register("Pics");
    Register("Other");
    Open();
    Retype(form.txtInterval(), "1.5");
    ClickEntry(1);
    EXPECT_EQ(
        dialogs.messages,
        QStringList{"このサーチインターバルは登録できません。0から32767までの整数にしてください"
                    "（10分にしました）"});
    EXPECT_EQ(Ini("Pics", "INTERVAL"), "10");
    EXPECT_EQ(form.txtName()->text(), "Other");

    dialogs.messages.clear();
    Retype(form.txtAdd(), "conf");
    ClickEntry(1);
    EXPECT_EQ(
        dialogs.messages,
        QStringList{
            "このアドレスは登録できません。http:// か https:// で始まるアドレスにしてください"});
    EXPECT_EQ(Ini("Other", "URL"), Url("Other"));
    EXPECT_EQ(form.txtAdd()->text(), Url("Other"));
    EXPECT_FALSE(folder.Read("pikomike.ini").toLower().contains("[conf]"));
}

// The layout list shows each page's own layout; a choice in the dropped-down
// list or by the keys is stored at once, for the shown page only. "追加" puts
// it back on the first entry; chosen before the new page has a name, it sends
// the focus back to the name and is stored with the page.
TEST_F(Form2Test, TheLayoutIsStoredAtOnceAndShownWithItsPage) {
    Register("Pics");
    Register("Other");
    settings.WriteIni("Other", "LAYOUT", "1");
    Open();
    QComboBox* list = form.cmbLayout();
    // Drops the list down with the mouse and takes entry `row` with Enter.
    const auto chooseFromTheList = [list](int row) {
        QTest::mouseClick(list, Qt::LeftButton);
        QAbstractItemView* entries = list->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(entries->window()));
        entries->setCurrentIndex(list->model()->index(row, 0));
        QTest::keyClick(entries, Qt::Key_Return);
        ASSERT_FALSE(entries->isVisible());
    };
    EXPECT_EQ(list->currentIndex(), 0);
    chooseFromTheList(2);
    EXPECT_EQ(list->currentIndex(), 2);
    EXPECT_EQ(Ini("Pics", "LAYOUT"), "2");
    EXPECT_EQ(Ini("Other", "LAYOUT"), "1");
    ClickEntry(1);
    EXPECT_EQ(list->currentIndex(), 1);
    ClickEntry(0);
    EXPECT_EQ(list->currentIndex(), 2);

    QTest::mouseClick(form.txtRef(), Qt::LeftButton);
    QTest::keyClick(form.txtRef(), Qt::Key_Tab);
    QTest::keyClick(form.chkScript(), Qt::Key_Tab);
    ASSERT_EQ(Focus(), list);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(Ini("Pics", "LAYOUT"), "1");
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(Ini("Pics", "LAYOUT"), "0");
    EXPECT_EQ(Ini(Url("Pics"), "LAYOUT"), "(none)");
    EXPECT_EQ(Ini("Other", "LAYOUT"), "1");

    chooseFromTheList(1);
    QTest::mouseClick(form.Command1(), Qt::LeftButton);
    EXPECT_EQ(list->currentIndex(), 0);
    chooseFromTheList(2);
    EXPECT_EQ(Focus(), form.txtName());
    EXPECT_EQ(list->currentIndex(), 2);
    QTest::keyClicks(form.txtName(), "News");
    QTest::keyClick(form.txtName(), Qt::Key_Tab);
    EXPECT_EQ(form.List1()->count(), 3);
    EXPECT_EQ(Ini("News", "LAYOUT"), "2");
    EXPECT_EQ(Ini("Pics", "LAYOUT"), "1");
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

// The box shows each page's own state; a check or uncheck by the mouse or the
// keys is stored at once. "追加" unchecks it; checked before the new page has
// a name, it sends the focus back to the name and is stored with the page.
TEST_F(Form2Test, TheScriptBoxIsStoredAtOnceAndShownWithItsPage) {
    Register("Pics");
    Register("Other");
    Open();
    QCheckBox* box = form.chkScript();
    const QPoint onTheBox(8, box->height() / 2);
    QTest::mouseClick(box, Qt::LeftButton, {}, onTheBox);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(Ini("Pics", "SCRIPT"), "1");
    EXPECT_EQ(Ini(Url("Pics"), "SCRIPT"), "(none)");
    ClickEntry(1);
    EXPECT_FALSE(box->isChecked());
    ClickEntry(0);
    EXPECT_TRUE(box->isChecked());

    QTest::mouseClick(form.txtRef(), Qt::LeftButton);
    QTest::keyClick(form.txtRef(), Qt::Key_Tab);
    ASSERT_EQ(Focus(), box);
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(Ini("Pics", "SCRIPT"), "0");

    QTest::mouseClick(box, Qt::LeftButton, {}, onTheBox);
    QTest::mouseClick(form.Command1(), Qt::LeftButton);
    EXPECT_FALSE(box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton, {}, onTheBox);
    EXPECT_EQ(Focus(), form.txtName());
    EXPECT_TRUE(box->isChecked());
    QTest::keyClicks(form.txtName(), "News");
    QTest::keyClick(form.txtName(), Qt::Key_Tab);
    EXPECT_EQ(form.List1()->count(), 3);
    EXPECT_EQ(Ini("News", "SCRIPT"), "1");
    EXPECT_EQ(Ini("Pics", "SCRIPT"), "1");
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Form2Test, AddressFieldSendsTheFocusBackWhileTheNameIsEmpty) {
    Open();
    QTest::mouseClick(form.txtAdd(), Qt::LeftButton);
    EXPECT_EQ(Focus(), form.txtName());
    EXPECT_FALSE(folder.Exists("pikomike.ini"));
}

TEST_F(Form2Test, RightButtonOpensThePopupWithoutChoosingAnEntry) {
    Register("Pics");
    Register("Other");
    Register("Third");
    Open();
    QTest::mouseClick(form.txtRef(), Qt::LeftButton);
    ClickEntry(2, Qt::RightButton);
    QMenu* menu = form.mnuPopup();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(form.List1()->currentRow(), 0);
    EXPECT_EQ(form.txtName()->text(), "Pics");

    QAction* mnuDelete = menu->actions().at(1);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(mnuDelete).center());
    EXPECT_FALSE(menu->isVisible());
    EXPECT_EQ(Lines(), (QStringList{"Other", "Third"}));
    EXPECT_EQ(form.List1()->count(), 2);
    EXPECT_EQ(form.txtName()->text(), "Other");
}

TEST_F(Form2Test, LeavingTheWindowAndComingBackIsNoFocusChange) {
    Register("Pics");
    Open();
    QTest::mouseClick(form.Command1(), Qt::LeftButton);
    QTest::keyClicks(form.txtName(), "Late");

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(Focus(), form.txtName());
    EXPECT_EQ(form.List1()->count(), 1);

    QTest::keyClick(form.txtName(), Qt::Key_Tab);
    EXPECT_EQ(form.List1()->count(), 2);
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(Form2Test, EveryOpeningLoadsAfresh) {
    Register("Pics");
    Open();
    Retype(form.txtName(), "Photos");
    form.close();
    Register("Other");
    Open();
    // Closing by the close box stored nothing of the name being typed.
    EXPECT_EQ(Lines(), (QStringList{"Pics", "Other"}));
    EXPECT_EQ(form.List1()->count(), 2);
    EXPECT_EQ(form.txtName()->text(), "Pics");
    EXPECT_EQ(Focus(), form.List1());
}

#include "Form2Test.moc"

TEST_F(Form2Test, Combo1ListsTheOpenWindowsAsItDropsDownAndImportsTheChosenOne) {
    Register("Pics");
    BrowserHome home;
    Form2 dialog{settings, pages, dialogs, nullptr, home.Source()};
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QComboBox* combo = dialog.Combo1();
    EXPECT_EQ(combo->count(), 0);

    home.Show({{"http://news.example/", "News"}, {"https://blog.example/", "Blog page"}});
    QTest::mouseClick(combo, Qt::LeftButton);
    ASSERT_TRUE(combo->view()->isVisible());
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), "Blog page");
    QTest::keyClick(combo->view(), Qt::Key_Down);
    QTest::keyClick(combo->view(), Qt::Key_Return);

    EXPECT_EQ(combo->currentText(), "Blog page");
    EXPECT_EQ(Lines(), (QStringList{"Pics", "Blog page"}));
    EXPECT_EQ(Ini("Blog page", "URL"), "https://blog.example/");
    EXPECT_EQ(dialog.txtName()->text(), "Blog page");
    EXPECT_EQ(dialog.txtAdd()->text(), "https://blog.example/");
    EXPECT_EQ(dialog.List1()->currentRow(), 1);
    // The name field holds the focus once the dialog is active again.
    EXPECT_EQ(dialog.focusWidget(), dialog.txtName());
}
