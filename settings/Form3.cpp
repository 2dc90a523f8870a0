#include "settings/Form3.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "forms/FormControls.h"
#include "forms/ScreenPlacement.h"
#include "platform/core/Twips.h"

namespace settings {

using forms::NewButton;
using forms::NewCheckBox;
using forms::NewLabel;
using forms::NewTextBox;
using platform::TwipsToPixels;

namespace {

constexpr int kClientWidthTwips = 7500;
constexpr int kClientHeightTwips = 5550;

// A long text (the extension list, a path) shows its beginning.
void ShowText(QLineEdit* box, const QString& text) {
    box->setText(text);
    box->home(false);
}

}  // namespace

Form3::Form3(const storage::SettingsFile& settings, platform::UserDialogs& dialogs,
             QStringList& excludedDomains, QWidget* parent)
    : QDialog(parent), logic_(settings, dialogs, excludedDomains) {
    setWindowTitle(QStringLiteral("全般設定"));
    // A fixed dialog frame with only a close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(TwipsToPixels(kClientWidthTwips), TwipsToPixels(kClientHeightTwips));
    forms::KeepInsideScreen(*this);
    BuildControls();
    ShowFields();
    connect(command1_, &QPushButton::clicked, this, &Form3::Command1_Click);
    connect(command2_, &QPushButton::clicked, this, &Form3::Command2_Click);
}

// Controls are made in the order of the fields, which is also the tab order.
// Each label sits left of its field, or above it where the field spans the
// dialog; fields and labels of one row share top and height.
void Form3::BuildControls() {
    NewLabel(this, QStringLiteral("タイムアウト"), {120, 120, 2640, 360});
    txtTout_ = NewTextBox(this, "txtTout", {2880, 120, 900, 360});
    NewLabel(this, QStringLiteral("秒"), {3840, 120, 600, 360});

    NewLabel(this, QStringLiteral("Proxy"), {120, 600, 2640, 360});
    txtPro_ = NewTextBox(this, "txtPro", {2880, 600, 2400, 360});
    NewLabel(this, QStringLiteral("ex. 192.75.xxxx.xxx"), {5400, 600, 1980, 360});

    NewLabel(this, QStringLiteral("Port"), {120, 1080, 2640, 360});
    txtPort_ = NewTextBox(this, "txtPort", {2880, 1080, 900, 360});
    NewLabel(this, QStringLiteral("ex. 80"), {3840, 1080, 900, 360});

    NewLabel(this, QStringLiteral("エージェント(USER_AGENT)"), {120, 1560, 2640, 360});
    cmbAgent_ = new QComboBox(this);
    cmbAgent_->setObjectName("cmbAgent");
    cmbAgent_->setEditable(true);
    // A list-less box: Enter must not add what was typed as an item.
    cmbAgent_->setInsertPolicy(QComboBox::NoInsert);
    cmbAgent_->setGeometry(TwipsToPixels(QRect(2880, 1560, 4500, 360)));

    NewLabel(this, QStringLiteral("同時ダウンロード数"), {120, 2040, 2640, 360});
    text1_ = NewTextBox(this, "Text1", {2880, 2040, 900, 360});

    NewLabel(this, QStringLiteral("ダウンロードする拡張子(Space区切り）"), {120, 2520, 7260, 300});
    txtExt_ = NewTextBox(this, "txtExt", {120, 2820, 7260, 360});

    NewLabel(this, QStringLiteral("このドメインからはダウンロードしない"), {120, 3300, 7260, 300});
    text2_ = NewTextBox(this, "Text2", {120, 3600, 6720, 360});
    command2_ = NewButton(this, QStringLiteral("..."), "Command2", {6960, 3600, 420, 360});

    chkRemember_ = NewCheckBox(this, QStringLiteral("ダウンロードしたアドレスを記録する"),
                               "chkRemember", {120, 4080, 7260, 360});
    chkNotify_ = NewCheckBox(this, QStringLiteral("新しいファイルを保存したら知らせる"),
                             "chkNotify", {120, 4560, 7260, 360});

    command1_ = NewButton(this, QStringLiteral("ＯＫ"), "Command1", {6180, 5040, 1200, 390});
}

void Form3::setVisible(bool visible) {
    // A nested show while the fields are being read (events run after every
    // read) just shows the window; the outer call fills it in.
    if (visible && isHidden() && !loading_) {
        loading_ = true;
        logic_.Load();
        loading_ = false;
        ShowFields();
    }
    QDialog::setVisible(visible);
}

void Form3::ShowFields() {
    const Form3Fields& fields = logic_.fields;
    ShowText(txtTout_, fields.txtTout);
    ShowText(txtPro_, fields.txtPro);
    ShowText(txtPort_, fields.txtPort);
    cmbAgent_->setEditText(fields.cmbAgent);
    cmbAgent_->lineEdit()->home(false);
    ShowText(text1_, fields.Text1);
    ShowText(txtExt_, fields.txtExt);
    ShowText(text2_, fields.Text2);
    chkRemember_->setChecked(fields.chkRemember);
    chkNotify_->setChecked(fields.chkNotify);
}

void Form3::TakeFields() {
    Form3Fields& fields = logic_.fields;
    fields.txtTout = txtTout_->text();
    fields.txtPro = txtPro_->text();
    fields.txtPort = txtPort_->text();
    fields.cmbAgent = cmbAgent_->currentText();
    fields.Text1 = text1_->text();
    fields.txtExt = txtExt_->text();
    fields.Text2 = text2_->text();
    fields.chkRemember = chkRemember_->isChecked();
    fields.chkNotify = chkNotify_->isChecked();
}

void Form3::Command1_Click() {
    TakeFields();
    if (!logic_.Command1_Click()) {
        return;  // refused: the dialog stays open with what was typed
    }
    ShowText(txtPort_, logic_.fields.txtPort);
    ShowText(text1_, logic_.fields.Text1);
    close();
}

void Form3::Command2_Click() {
    TakeFields();
    logic_.Command2_Click();
    ShowText(text2_, logic_.fields.Text2);
}

}  // namespace settings
