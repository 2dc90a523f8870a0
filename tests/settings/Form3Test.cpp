#include "settings/Form3.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

#include "QStringPrinter.h"
#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "platform/core/LocaleText.h"
#include "storage/SettingsFile.h"

using settings::Form3;

namespace {

class Form3Test : public testing::Test {
  protected:
    TempFolder folder;
    storage::SettingsFile settings{folder.Path(), "pikomike"};
    RecordingDialogs dialogs;
    QStringList excludedDomains{"builtin.example"};
    Form3 form{settings, dialogs, excludedDomains};

    QByteArray Ini() const { return folder.Read("pikomike.ini"); }

    static std::string Name(const QWidget* widget) {
        const auto* label = qobject_cast<const QLabel*>(widget);
        return (label ? label->text() : widget->objectName()).toStdString();
    }

    static void Retype(QLineEdit* box, const QString& text) {
        box->selectAll();
        QTest::keyClicks(box, text);
    }
};

}  // namespace

TEST_F(Form3Test, FixedDialogWithEveryControlAtItsPlace) {
    EXPECT_EQ(form.windowTitle(), "全般設定");
    EXPECT_EQ(form.windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_FALSE(form.windowFlags() &
                 (Qt::WindowMinMaxButtonsHint | Qt::WindowContextHelpButtonHint));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form.isModal());
    EXPECT_EQ(form.minimumSize(), QSize(500, 310));
    EXPECT_EQ(form.maximumSize(), QSize(500, 310));
    form.show();

    const struct {
        QWidget* control;
        QRect pixels;
    } controls[] = {
        {form.txtTout(), {192, 8, 60, 24}},    {form.txtPro(), {192, 40, 160, 24}},
        {form.txtPort(), {192, 72, 60, 24}},   {form.cmbAgent(), {192, 104, 300, 24}},
        {form.Text1(), {192, 136, 60, 24}},    {form.txtExt(), {8, 188, 484, 24}},
        {form.Text2(), {8, 240, 448, 24}},     {form.Command2(), {464, 240, 28, 24}},
        {form.Command1(), {412, 276, 80, 26}},
    };
    const struct {
        QString text;
        QRect pixels;
    } labels[] = {
        {"タイムアウト", {8, 8, 176, 24}},
        {"秒", {256, 8, 40, 24}},
        {"Proxy", {8, 40, 176, 24}},
        {"ex. 192.75.xxxx.xxx", {360, 40, 132, 24}},
        {"Port", {8, 72, 176, 24}},
        {"ex. 80", {256, 72, 60, 24}},
        {"エージェント(USER_AGENT)", {8, 104, 176, 24}},
        {"同時ダウンロード数", {8, 136, 176, 24}},
        {"ダウンロードする拡張子(Space区切り）", {8, 168, 484, 20}},
        {"このドメインからはダウンロードしない", {8, 220, 484, 20}},
    };
    QList<QWidget*> placed;
    for (const auto& c : controls) {
        EXPECT_EQ(c.control->geometry(), c.pixels) << c.control->objectName().toStdString();
        // A line of text and the frame fit the design height, whatever font
        // the locale brings (a CJK font's lines are taller).
        EXPECT_LE(c.control->fontMetrics().height() + 4, c.control->height());
        EXPECT_TRUE(c.control->toolTip().isEmpty());
        placed << c.control;
    }
    const QList<QLabel*> shown = form.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    ASSERT_EQ(shown.size(), std::size(labels));
    for (const auto& l : labels) {
        const auto found = std::find_if(shown.begin(), shown.end(),
                                        [&](QLabel* label) { return label->text() == l.text; });
        ASSERT_NE(found, shown.end()) << l.text.toStdString();
        EXPECT_EQ((*found)->geometry(), l.pixels) << l.text.toStdString();
        // The whole text fits its label.
        EXPECT_GE((*found)->width(), (*found)->sizeHint().width()) << l.text.toStdString();
        EXPECT_GE((*found)->height(), (*found)->sizeHint().height()) << l.text.toStdString();
        placed << *found;
    }
    for (qsizetype i = 0; i < placed.size(); ++i) {
        EXPECT_TRUE(form.rect().contains(placed[i]->geometry())) << Name(placed[i]);
        for (qsizetype j = i + 1; j < placed.size(); ++j) {
            EXPECT_FALSE(placed[i]->geometry().intersects(placed[j]->geometry()))
                << Name(placed[i]) << " / " << Name(placed[j]);
        }
    }
    EXPECT_EQ(form.Command1()->text(), "ＯＫ");
    EXPECT_EQ(form.Command2()->text(), "...");
    EXPECT_TRUE(form.cmbAgent()->isEditable());
    EXPECT_EQ(form.cmbAgent()->count(), 0);

    ASSERT_TRUE(form.grab().toImage().save(PIKOMIKE_TEST_OUTPUT_DIR "/Form3.png"));
}

TEST_F(Form3Test, EveryOpeningReadsTheFieldsAndOkStoresThemAndCloses) {
    folder.Write("pikomike.ini", platform::ToLocal("[CONF]\r\nAGENT=取得くん\r\n[CONNECTION]\r\n"
                                                   "NUM=4\r\n[NO]\r\nDOMAIN=/old/ng.txt\r\n"));
    form.show();
    EXPECT_EQ(form.txtTout()->text(), "10");
    EXPECT_EQ(form.cmbAgent()->currentText(), "取得くん");
    EXPECT_EQ(form.Text1()->text(), "4");
    EXPECT_EQ(form.Text2()->text(), "/old/ng.txt");

    Retype(form.txtTout(), "30");
    Retype(form.cmbAgent()->lineEdit(), "bot/1");
    QTest::keyClick(form.cmbAgent(), Qt::Key_Return);
    QTest::keyClick(form.txtTout(), Qt::Key_Return);  // presses no button
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.cmbAgent()->count(), 0);
    Retype(form.Text1(), "abc");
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
    EXPECT_EQ(settings.ReadIni("CONNECTION", "NUM", ""), "9");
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
    EXPECT_EQ(excludedDomains, (QStringList{"a.example", "b.example", ""}));
    EXPECT_EQ(form.Text2()->text(), folder.File("ng.txt"));
    EXPECT_EQ(form.txtTout()->text(), "99");
    form.close();

    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Ini(), platform::ToLocal("[NO]\r\nDOMAIN=" + folder.File("ng.txt") + "\r\n"));
    form.show();
    EXPECT_EQ(form.txtTout()->text(), "10");
    EXPECT_EQ(form.Text1()->text(), "16");
    EXPECT_EQ(form.Text2()->text(), folder.File("ng.txt"));
}
