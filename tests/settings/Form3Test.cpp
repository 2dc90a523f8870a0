/*
 * Drives the settings dialog through its Qt widgets: simulated keys and clicks go in, and the
 * results are read back from the widgets, the ini file, the recorded dialogs and the shared domain
 * list. The first test checks the layout; the others run cycles of showing, editing, then pressing
 * "ＯＫ" or closing. Showing the form loads its fields from the file, so a test has to write the
 * file before it calls show(). The form works on the fixture's own settings, dialogs and list,
 * which is how the checks see what a press did.
 */
#include "settings/Form3.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "LayoutRules.h"
#include "QStringPrinter.h"
#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "platform/core/LocaleText.h"
#include "storage/SettingsFile.h"

using settings::Form3;

namespace {

// Where a label sits beside the field it belongs to.
enum class Place { LeftOf, RightOf, Above };

// GoogleTest builds a new fixture for each test, so no stored values carry over from one test to
// the next. Members are initialised in the order declared and form is built from the three above
// it, so form has to stay last; it is also destroyed first, while what it was given still exists.
class Form3Test : public testing::Test {
  protected:
    TempFolder folder;
    storage::SettingsFile settings{folder.Path(), "pikomike"};
    RecordingDialogs dialogs;
    QStringList excludedDomains{"builtin.example"};
    Form3 form{settings, dialogs, excludedDomains};

    QByteArray Ini() const { return folder.Read("pikomike.ini"); }

    // Selecting first makes the first key replace the old text. Sending keys instead of calling
    // setText() takes the path of a user's typing, on which Qt also emits textEdited.
    static void Retype(QLineEdit* box, const QString& text) {
        box->selectAll();
        QTest::keyClicks(box, text);
    }
    // A click on the box itself, left of its caption.
    static void Click(QCheckBox* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
};

}  // namespace

// One row per field, top to bottom in tab order: its label on the left, the
// fields in one column, a unit or example on the right; a field that spans
// the dialog has its label above it. The right-hand edges line up.
TEST_F(Form3Test, FixedDialogWithEveryControlAtItsPlace) {
    EXPECT_EQ(form.windowTitle(), "全般設定");
    // The window type is a set of bits within the flags, so it is masked out before the
    // comparison; the button hints are tested separately below.
    EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(form.windowFlags() &
                 (Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.isModal());
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    form.show();
    EXPECT_EQ(form.size(), form.minimumSize());

    // The order matters: the column check further down takes indexes 0 to 4 as the first five
    // rows, from txtTout to Text1.
    const QList<QWidget*> controls = {form.txtTout(),   form.txtPro(),   form.txtPort(),
                                      form.cmbAgent(),  form.Text1(),    form.txtExt(),
                                      form.Text2(),     form.Command2(), form.chkRemember(),
                                      form.chkNotify(), form.Command1()};
    QList<QWidget*> placed;
    for (QWidget* control : controls) {
        // A line of text and the frame fit the design height, whatever font
        // the locale brings (a CJK font's lines are taller).
        EXPECT_LE(control->fontMetrics().height() + 4, control->height()) << NameOf(control);
        EXPECT_TRUE(control->toolTip().isEmpty());
        placed << control;
    }
    const QList<QLabel*> shown = form.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    // Finds a label by its exact text and gives nullptr when none has it. Calls after the table
    // loop dereference the result directly, which holds because that loop has by then asserted
    // that these texts exist.
    const auto label = [&](const QString& text) -> QWidget* {
        const auto found =
            std::find_if(shown.begin(), shown.end(), [&](QLabel* l) { return l->text() == text; });
        return found == shown.end() ? nullptr : *found;
    };
    const struct {
        QString text;
        QWidget* field;
        Place place;
    } labels[] = {
        {"タイムアウト", form.txtTout(), Place::LeftOf},
        {"秒", form.txtTout(), Place::RightOf},
        {"Proxy", form.txtPro(), Place::LeftOf},
        {"ex. 192.75.xxxx.xxx", form.txtPro(), Place::RightOf},
        {"Port", form.txtPort(), Place::LeftOf},
        {"ex. 80", form.txtPort(), Place::RightOf},
        {"エージェント(USER_AGENT)", form.cmbAgent(), Place::LeftOf},
        {"同時ダウンロード数", form.Text1(), Place::LeftOf},
        {"ダウンロードする拡張子(Space区切り）", form.txtExt(), Place::Above},
        {"このドメインからはダウンロードしない", form.Text2(), Place::Above},
    };
    // Together with the lookup of ten different texts below, the equal count means the form has no
    // label of its own beyond the table.
    ASSERT_EQ(shown.size(), std::size(labels));
    for (const auto& l : labels) {
        QWidget* found = label(l.text);
        ASSERT_NE(found, nullptr) << l.text.toStdString();
        EXPECT_TRUE(TextFits(qobject_cast<QLabel*>(found)));
        switch (l.place) {
            case Place::LeftOf:
                EXPECT_TRUE(SitsLeftOf(found, l.field));
                EXPECT_EQ(found->x(), form.txtExt()->x()) << NameOf(found);
                break;
            case Place::RightOf:
                EXPECT_TRUE(SitsLeftOf(l.field, found));
                break;
            case Place::Above:
                EXPECT_TRUE(SitsAbove(found, l.field));
                break;
        }
        placed << found;
    }
    for (qsizetype i = 1; i < 5; ++i) {  // the fields' column, rows in tab order
        EXPECT_EQ(controls[i]->x(), controls[0]->x()) << NameOf(controls[i]);
        // QRect::bottom() is y + height - 1, so rows that touch still pass: a field at y 10 with
        // height 20 has bottom 29, and the next may start at 30.
        EXPECT_LT(controls[i - 1]->geometry().bottom(), controls[i]->y()) << NameOf(controls[i]);
    }
    EXPECT_LT(form.Text1()->geometry().bottom(),
              label("ダウンロードする拡張子(Space区切り）")->y());
    EXPECT_LT(form.txtExt()->geometry().bottom(),
              label("このドメインからはダウンロードしない")->y());
    EXPECT_TRUE(SitsLeftOf(form.Text2(), form.Command2()));
    // The check boxes, one under the other below the domain file, and "ＯＫ"
    // under them.
    EXPECT_LT(form.Command2()->geometry().bottom(), form.chkRemember()->y());
    EXPECT_TRUE(SitsAbove(form.chkRemember(), form.chkNotify()));
    EXPECT_EQ(form.chkRemember()->x(), form.txtExt()->x());
    EXPECT_LT(form.chkNotify()->geometry().bottom(), form.Command1()->y());
    EXPECT_EQ(form.chkRemember()->text(), "ダウンロードしたアドレスを記録する");
    EXPECT_EQ(form.chkNotify()->text(), "新しいファイルを保存したら知らせる");
    for (const QCheckBox* box : {form.chkRemember(), form.chkNotify()}) {
        EXPECT_GE(box->width(), box->sizeHint().width()) << NameOf(box);
        EXPECT_GE(box->height(), box->sizeHint().height()) << NameOf(box);
    }
    const QWidget* rightEdge[] = {form.cmbAgent(), label("ex. 192.75.xxxx.xxx"), form.Command2(),
                                  form.Command1()};
    for (const QWidget* right : rightEdge) {
        EXPECT_EQ(right->geometry().right(), form.txtExt()->geometry().right()) << NameOf(right);
    }
    EXPECT_TRUE(InsideWithoutOverlaps(form, placed));
    EXPECT_EQ(form.Command1()->text(), "ＯＫ");
    EXPECT_EQ(form.Command2()->text(), "...");
    EXPECT_TRUE(form.cmbAgent()->isEditable());
    EXPECT_EQ(form.cmbAgent()->count(), 0);
}

TEST_F(Form3Test, EveryOpeningReadsTheFieldsAndOkStoresThemAndCloses) {
    // There is no TIMEOUT key here, so the field below shows its default of 10. ToLocal is needed
    // because AGENT holds Japanese text and the file is in the locale's encoding.
    folder.Write("pikomike.ini", platform::ToLocal("[CONF]\r\nAGENT=取得くん\r\n[CONNECTION]\r\n"
                                                   "NUM=4\r\n[NO]\r\nDOMAIN=/old/ng.txt\r\n"));
    form.show();
    EXPECT_EQ(form.txtTout()->text(), "10");
    EXPECT_EQ(form.cmbAgent()->currentText(), "取得くん");
    EXPECT_EQ(form.Text1()->text(), "4");
    EXPECT_EQ(form.Text2()->text(), "/old/ng.txt");

    Retype(form.txtTout(), "30");
    Retype(form.cmbAgent()->lineEdit(), "bot/1");
    // By default, Return in an editable combo box adds the typed text to its list, and Return in a
    // dialog can press a default button. The checks below pin that neither happens.
    QTest::keyClick(form.cmbAgent(), Qt::Key_Return);
    QTest::keyClick(form.txtTout(), Qt::Key_Return);  // presses no button
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.cmbAgent()->count(), 0);
    Retype(form.Text1(), "abc");
    // This path must not reach the file: after the press DOMAIN still holds the old one, since the
    // file button, not "ＯＫ", stores it.
    Retype(form.Text2(), "/typed/by/hand.txt");
    QTest::mouseClick(form.Command1(), Qt::LeftButton);

    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.Text1()->text(), "16");
    EXPECT_EQ(settings.ReadIni("CONF", "TIMEOUT", ""), "30");
    EXPECT_EQ(settings.ReadIni("CONF", "AGENT", ""), "bot/1");
    EXPECT_EQ(settings.ReadIni("CONNECTION", "NUM", ""), "16");
    EXPECT_EQ(settings.ReadIni("NO", "DOMAIN", ""), "/old/ng.txt");

    // The next opening starts afresh from the file.
    settings.WriteIni("CONNECTION", "NUM", "8.6");
    form.show();
    EXPECT_EQ(form.txtTout()->text(), "30");
    EXPECT_EQ(form.Text1()->text(), "8.6");
    QTest::mouseClick(form.Command1(), Qt::LeftButton);
    // NUM is stored as a whole number: 8.6 is shown as read, and the press rounds it to 9.
    EXPECT_EQ(settings.ReadIni("CONNECTION", "NUM", ""), "9");
}

// A refused time-out keeps the dialog open with what was typed; once the
// field holds a number, the same button stores and closes.
TEST_F(Form3Test, OkWithATimeOutThatIsNoNumberSaysSoAndKeepsTheDialogOpen) {
    form.show();
    Retype(form.txtTout(), "abc");
    // A valid port beside the bad time-out shows that a refusal holds back the whole press, not
    // just the bad field.
    Retype(form.txtPort(), "8080");
    QTest::mouseClick(form.Command1(), Qt::LeftButton);
    EXPECT_TRUE(form.isVisible());
    // ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages.front().startsWith("このタイムアウトは保存できません。"));
    EXPECT_EQ(form.txtTout()->text(), "abc");
    EXPECT_FALSE(folder.Exists("pikomike.ini"));

    Retype(form.txtTout(), "30");
    QTest::mouseClick(form.Command1(), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(settings.ReadIni("CONF", "TIMEOUT", ""), "30");
    EXPECT_EQ(settings.ReadIni("CONF", "PROXYPORT", ""), "8080");
}

TEST_F(Form3Test, CloseBoxStoresNothingButAChosenDomainFileStaysStored) {
    folder.Write("ng.txt", "a.example\r\nb.example\r\n");
    form.show();
    Retype(form.txtTout(), "99");
    Retype(form.Text1(), "7");

    QTest::mouseClick(form.Command2(), Qt::LeftButton);  // cancelled
    EXPECT_EQ(dialogs.fileDialogs, 1);
    EXPECT_EQ(excludedDomains, QStringList{"builtin.example"});
    EXPECT_EQ(form.Text2()->text(), "");
    EXPECT_FALSE(folder.Exists("pikomike.ini"));

    dialogs.filesToChoose << folder.File("ng.txt");
    QTest::mouseClick(form.Command2(), Qt::LeftButton);
    // The chosen file replaces the list instead of adding to it: builtin.example is gone. Two
    // lines give three entries, as the list ends with an empty one.
    EXPECT_EQ(excludedDomains, (QStringList{"a.example", "b.example", ""}));
    EXPECT_EQ(form.Text2()->text(), folder.File("ng.txt"));
    EXPECT_EQ(form.txtTout()->text(), "99");
    form.close();

    EXPECT_FALSE(form.isVisible());
    // The whole file is this one section: the choice was written at once, while 99 and 7 were
    // dropped with the close.
    EXPECT_EQ(Ini(), platform::ToLocal("[NO]\r\nDOMAIN=" + folder.File("ng.txt") + "\r\n"));
    form.show();
    EXPECT_EQ(form.txtTout()->text(), "10");
    EXPECT_EQ(form.Text1()->text(), "16");
    EXPECT_EQ(form.Text2()->text(), folder.File("ng.txt"));
}

// The check boxes show what the file means and store what they show on "ＯＫ";
// the close box stores nothing of them either.
TEST_F(Form3Test, TheCheckBoxesAreClickedAndStoredOnOk) {
    form.show();
    EXPECT_FALSE(form.chkRemember()->isChecked());
    EXPECT_FALSE(form.chkNotify()->isChecked());
    Click(form.chkRemember());
    QTest::mouseClick(form.Command1(), Qt::LeftButton);
    EXPECT_EQ(settings.ReadIni("CONF", "REMEMBER", ""), "1");
    // An unticked NOTIFY has to be written as 0 here. Left out, it would follow REMEMBER, now 1,
    // and the box would come up ticked.
    EXPECT_EQ(settings.ReadIni("CONF", "NOTIFY", ""), "0");

    form.show();
    EXPECT_TRUE(form.chkRemember()->isChecked());
    EXPECT_FALSE(form.chkNotify()->isChecked());
    Click(form.chkNotify());
    QTest::mouseClick(form.Command1(), Qt::LeftButton);
    EXPECT_EQ(settings.ReadIni("CONF", "REMEMBER", ""), "1");
    EXPECT_EQ(settings.ReadIni("CONF", "NOTIFY", ""), "1");

    form.show();
    EXPECT_TRUE(form.chkRemember()->isChecked());
    EXPECT_TRUE(form.chkNotify()->isChecked());
    // Both boxes go from on to off, so a store on closing would show up as 0 in the file.
    Click(form.chkRemember());
    Click(form.chkNotify());
    form.close();
    EXPECT_EQ(settings.ReadIni("CONF", "REMEMBER", ""), "1");
    EXPECT_EQ(settings.ReadIni("CONF", "NOTIFY", ""), "1");
    form.show();
    EXPECT_TRUE(form.chkRemember()->isChecked());
    EXPECT_TRUE(form.chkNotify()->isChecked());
}
