#include "registry/Form2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QUrl>
#include <QWheelEvent>
#include <functional>
#include <initializer_list>
#include <utility>

#include "forms/FormControls.h"
#include "forms/ScreenPlacement.h"
#include "platform/core/Twips.h"

namespace registry {

using forms::NewButton;
using forms::NewCheckBox;
using forms::NewLabel;
using forms::NewTextBox;
using platform::TwipsToPixels;

namespace {

constexpr int kClientWidthTwips = 6840;
constexpr int kClientHeightTwips = 4680;

// A drop-down list that tells its owner each time before it drops down, so
// the owner can fill it afresh. The mouse wheel chooses nothing: a choice
// registers a page, which must not happen while scrolling past the list.
class DropDownList : public QComboBox {
  public:
    DropDownList(QWidget* parent, std::function<void()> dropDown)
        : QComboBox(parent), dropDown_(std::move(dropDown)) {
        setFocusPolicy(Qt::StrongFocus);
    }

    void showPopup() override {
        dropDown_();
        QComboBox::showPopup();
    }

  protected:
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }

  private:
    std::function<void()> dropDown_;
};

void ShowText(QLineEdit* box, const QString& text) {
    // Only a change is shown, so the cursor stays where the user put it.
    if (box->text() != text) {
        box->setText(text);
    }
}

}  // namespace

Form2::Form2(const storage::SettingsFile& settings, const storage::PageList& pageList,
             platform::UserDialogs& dialogs, QWidget* parent, BrowserWindowsSource browserWindows)
    : QDialog(parent), logic_(settings, pageList, dialogs, *this, std::move(browserWindows)) {
    setWindowTitle(QStringLiteral("ページ設定"));
    // A fixed dialog frame with only a close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(TwipsToPixels(kClientWidthTwips), TwipsToPixels(kClientHeightTwips));
    forms::KeepInsideScreen(*this);
    BuildControls();
    Connect();
    Refresh();
}

// Controls are made in tab order: the list first, then the fields from top to
// bottom with the check box and the layout list under them, then the bottom
// row from left to right. Each label sits above its field, the layout's left
// of its list.
void Form2::BuildControls() {
    list1_ = new QListWidget(this);
    list1_->setObjectName("List1");
    list1_->setSelectionMode(QAbstractItemView::SingleSelection);
    list1_->setToolTip(QStringLiteral("ダブルクリックでサイトを開きます。"));
    list1_->setGeometry(TwipsToPixels(QRect(120, 120, 2160, 3960)));
    list1_->viewport()->installEventFilter(this);

    NewLabel(this, QStringLiteral("登録名"), {2400, 120, 4320, 300});
    txtName_ = NewTextBox(this, "txtName", {2400, 420, 4320, 360},
                          QStringLiteral("わかりやすい名前に変更できます。"));
    NewLabel(this, QStringLiteral("アドレス"), {2400, 900, 4320, 300});
    txtAdd_ = NewTextBox(this, "txtAdd", {2400, 1200, 4320, 360});
    NewLabel(this, QStringLiteral("サーチインターバル"), {2400, 1680, 4320, 300});
    txtInterval_ = NewTextBox(this, "txtInterval", {2400, 1980, 900, 360},
                              QStringLiteral("この間隔で収集します。"));
    NewLabel(this, QStringLiteral("分"), {3360, 1980, 360, 360});
    NewLabel(this, QStringLiteral("Referer　　　(空白時自動）"), {2400, 2460, 4320, 300});
    txtRef_ = NewTextBox(this, "txtRef", {2400, 2760, 4320, 360},
                         QStringLiteral("リンク元を設定します。"));
    chkScript_ = NewCheckBox(this, QStringLiteral("スクリプトを実行する"), "chkScript",
                             {2400, 3240, 4320, 360});
    chkScript_->setToolTip(
        QStringLiteral("スクリプトで作られるページで使います。読み込みは遅くなります。"));
    NewLabel(this, QStringLiteral("ページの作り"), {2400, 3720, 1080, 360});
    cmbLayout_ = new QComboBox(this);
    cmbLayout_->setObjectName("cmbLayout");
    cmbLayout_->addItems({QStringLiteral("自動（直接リンク／サブページ）"),
                          QStringLiteral("ページに表示された画像"),
                          QStringLiteral("サムネイルの先のページ")});
    cmbLayout_->setToolTip(
        QStringLiteral("どのようにファイルへのリンクを探すか。"
                       "自動で見つからないギャラリーは他の作りを試してください。"));
    cmbLayout_->setGeometry(TwipsToPixels(QRect(3540, 3720, 3180, 360)));

    command1_ = NewButton(this, QStringLiteral("追加"), "Command1", {120, 4200, 1020, 360});
    command2_ = NewButton(this, QStringLiteral("削除"), "Command2", {1260, 4200, 1020, 360});
    // Each drop-down starts from an empty list, which the logic fills.
    combo1_ = new DropDownList(this, [this] {
        combo1_->clear();
        logic_.Combo1_DropDown();
    });
    combo1_->setObjectName("Combo1");
    combo1_->setPlaceholderText(QStringLiteral("IEから選ぶ"));
    combo1_->setToolTip(QStringLiteral("現在開いているIE系ブラウザからインポートします。"));
    combo1_->setGeometry(TwipsToPixels(QRect(2400, 4200, 3000, 360)));
    command3_ = NewButton(this, QStringLiteral("ＯＫ"), "Command3", {5520, 4200, 1200, 360});

    mnuPopup_ = new QMenu(this);
    mnuPopup_->setObjectName("mnuPopup");
    mnuPopup_->addAction(QStringLiteral("追加"))->setObjectName("mnuAdd");
    mnuPopup_->addAction(QStringLiteral("削除"))->setObjectName("mnuDelete");

    for (QWidget* control :
         std::initializer_list<QWidget*>{list1_, txtName_, txtAdd_, txtInterval_, txtRef_}) {
        control->installEventFilter(this);
    }
}

void Form2::Connect() {
    Form2Fields& fields = logic_.fields;
    connect(txtName_, &QLineEdit::textChanged, this,
            [&fields](const QString& t) { fields.txtName = t; });
    connect(txtAdd_, &QLineEdit::textChanged, this,
            [&fields](const QString& t) { fields.txtAdd = t; });
    connect(txtInterval_, &QLineEdit::textChanged, this,
            [&fields](const QString& t) { fields.txtInterval = t; });
    connect(txtRef_, &QLineEdit::textChanged, this,
            [&fields](const QString& t) { fields.txtRef = t; });
    // Only the user's checks and choices raise the click events; showing a
    // page's state does not.
    connect(chkScript_, &QCheckBox::clicked, this, [this](bool checked) {
        logic_.fields.chkScript = checked;
        logic_.chkScript_Click();
    });
    connect(cmbLayout_, &QComboBox::activated, this, [this](int index) {
        logic_.fields.cmbLayout = index;
        logic_.cmbLayout_Click();
    });
    // Choices made by the code are shown with the list's signals blocked, so
    // only the user's choices (mouse or keys) raise the click event: a change
    // of the current row by the keys or by a press of the mouse, and a click
    // (press and release on one entry) whose press did not change the row,
    // such as a click on the entry already chosen. So each click raises the
    // event once.
    connect(list1_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (pressing_) {
            pressChangedRow_ = true;
        }
        logic_.List1_Click(row);
    });
    connect(list1_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (!pressChangedRow_) {
            logic_.List1_Click(index.row());
        }
    });
    connect(list1_, &QListWidget::itemDoubleClicked, this, [this] { logic_.List1_DblClick(); });
    connect(command1_, &QPushButton::clicked, this, [this] { logic_.Command1_Click(); });
    connect(command2_, &QPushButton::clicked, this, [this] { logic_.Command2_Click(); });
    connect(command3_, &QPushButton::clicked, this, [this] { logic_.Command3_Click(); });
    // Only the user's choices raise the click event; filling the list does not.
    connect(combo1_, &QComboBox::activated, this,
            [this](int index) { logic_.Combo1_Click(index); });
    const QList<QAction*> popup = mnuPopup_->actions();
    connect(popup.at(0), &QAction::triggered, this, [this] { logic_.Command1_Click(); });
    connect(popup.at(1), &QAction::triggered, this, [this] { logic_.Command2_Click(); });
}

void Form2::setVisible(bool visible) {
    // A nested show while the list is being loaded (events run after every
    // settings read) just shows the window; the outer call fills it in.
    if (visible && isHidden() && !loading_) {
        loading_ = true;
        // A fresh dialog: the focus starts at the list, not where it was left.
        if (QWidget* last = focusWidget()) {
            last->clearFocus();
        }
        focused_.reset();
        logic_.Form_Load();
        loading_ = false;
    }
    QDialog::setVisible(visible);
}

bool Form2::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            const std::pair<QObject*, Control> controls[] = {
                {list1_, Control::List1},   {txtName_, Control::txtName},
                {txtAdd_, Control::txtAdd}, {txtInterval_, Control::txtInterval},
                {txtRef_, Control::txtRef},
            };
            for (const auto& [object, control] : controls) {
                if (object == watched) {
                    ForwardFocus(control, *static_cast<QFocusEvent*>(event));
                }
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // The right button opens the list's pop-up menu at the mouse and
            // leaves the chosen entry as it is. The press has already moved
            // the focus to the list.
            if (watched == list1_->viewport()) {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                if (mouse->button() == Qt::RightButton) {
                    mnuPopup_->popup(mouse->globalPosition().toPoint());
                    return true;
                }
                if (mouse->button() == Qt::LeftButton) {
                    pressing_ = true;
                    pressChangedRow_ = false;
                }
            }
            break;
        case QEvent::MouseButtonRelease:
            // The list emits its click after this, when the release is on
            // the entry pressed.
            if (watched == list1_->viewport() &&
                static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                pressing_ = false;
            }
            break;
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

// A pop-up menu takes the keyboard without moving the focus, and a window
// that is left or closed keeps the focus where it was: those events are no
// focus changes inside the dialog. A control that gets the focus back when
// the dialog is active again is told nothing either.
void Form2::ForwardFocus(Control control, const QFocusEvent& event) {
    if (event.reason() == Qt::PopupFocusReason) {
        return;
    }
    if (event.gotFocus()) {
        if (focused_ != control) {
            focused_ = control;
            logic_.GotFocus(control);
        }
    } else if (event.reason() != Qt::ActiveWindowFocusReason && focused_ == control) {
        focused_.reset();
        logic_.LostFocus(control);
    }
}

void Form2::Refresh() {
    const Form2Fields& fields = logic_.fields;
    ShowText(txtName_, fields.txtName);
    ShowText(txtAdd_, fields.txtAdd);
    ShowText(txtInterval_, fields.txtInterval);
    ShowText(txtRef_, fields.txtRef);
    chkScript_->setChecked(fields.chkScript);
    cmbLayout_->setCurrentIndex(fields.cmbLayout);
    ShowList();
    ShowCombo();
}

void Form2::ShowList() {
    const QSignalBlocker blocker(list1_);
    const QStringList& names = logic_.List1();
    if (list1_->count() != names.size()) {
        list1_->clear();
        list1_->addItems(names);
    } else {
        // Entries are changed in place: recreating them would lose the press
        // that a double click is being recognised from.
        for (int row = 0; row < list1_->count(); ++row) {
            if (list1_->item(row)->text() != names.at(row)) {
                list1_->item(row)->setText(names.at(row));
            }
        }
    }
    if (list1_->currentRow() != logic_.ListIndex()) {
        list1_->setCurrentRow(logic_.ListIndex());
    }
}

// The list is rebuilt only when its entries changed, so the entry the user
// chose stays shown.
void Form2::ShowCombo() {
    const QStringList& titles = logic_.Combo1();
    QStringList shown;
    for (int row = 0; row < combo1_->count(); ++row) {
        shown << combo1_->itemText(row);
    }
    if (shown != titles) {
        combo1_->clear();
        combo1_->addItems(titles);
    }
}

// A window that is not active (an address dropped on the main window) moves
// its focus without focus events; the logic is told of the change now, as an
// active window would tell it. The later activation is then no change.
void Form2::FocusName() {
    txtName_->setFocus(Qt::OtherFocusReason);
    if (isActiveWindow() || focused_ == Control::txtName) {
        return;
    }
    if (focused_) {
        const Control left = *focused_;
        focused_.reset();
        logic_.LostFocus(left);
    }
    if (!focused_) {
        focused_ = Control::txtName;
        logic_.GotFocus(Control::txtName);
    }
}

void Form2::GetURLFromOut(const QString& address) {
    logic_.GetURLFromOut(address);
}

void Form2::CloseDialog() {
    close();
}

void Form2::OpenInBrowser(const QUrl& address) {
    QDesktopServices::openUrl(address);
}

}  // namespace registry
