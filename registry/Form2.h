#pragma once

#include <QDialog>
#include <optional>

#include "registry/PageSettings.h"
#include "registry/PageSettingsView.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;

namespace registry {

// The page settings dialog "ページ設定", shown modeless: a view of
// registry::PageSettings. Every opening of the hidden dialog runs the dialog
// load before the window appears. The focus changes of the list and the four
// fields, the list's clicks and the buttons reach the logic in the order the
// window system delivers them; so does each check or uncheck of chkScript and
// each choice in cmbLayout by the user, after the lost focus of the control
// left for it. Closing by the close box (or Esc) stores nothing beyond what
// the lost-focus events stored. A click on an entry of the list, also on the
// one already chosen, saves the fields and shows it. Combo1 lists the open
// browser windows each time it drops down; choosing one imports it. Its
// parent should be the main window: a dialog window owned by another stays
// out of the task bar.
class Form2 : public QDialog, private PageSettingsView {
    Q_OBJECT

  public:
    Form2(
        const storage::SettingsFile& settings, const storage::PageList& pageList,
        platform::UserDialogs& dialogs, QWidget* parent = nullptr,
        BrowserWindowsSource browserWindows = [] { return platform::ShellWindows(); });

    void setVisible(bool visible) override;

    // Imports the open browser window that shows exactly `address`; when
    // none does, starts a new page with that address and the focus in the
    // name field. Show the dialog first.
    void GetURLFromOut(const QString& address);

    // Controls by their form names.
    QListWidget* List1() const { return list1_; }
    QLineEdit* txtName() const { return txtName_; }
    QLineEdit* txtAdd() const { return txtAdd_; }
    QLineEdit* txtInterval() const { return txtInterval_; }
    QLineEdit* txtRef() const { return txtRef_; }
    QCheckBox* chkScript() const { return chkScript_; }
    QComboBox* cmbLayout() const { return cmbLayout_; }
    QPushButton* Command1() const { return command1_; }
    QPushButton* Command2() const { return command2_; }
    QPushButton* Command3() const { return command3_; }
    QComboBox* Combo1() const { return combo1_; }
    QMenu* mnuPopup() const { return mnuPopup_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildControls();
    void Connect();
    void ForwardFocus(Control control, const QFocusEvent& event);
    void ShowList();
    void ShowCombo();

    void Refresh() override;
    void FocusName() override;
    void CloseDialog() override;
    void OpenInBrowser(const QUrl& address) override;

    PageSettings logic_;
    bool loading_ = false;
    // The control whose got-focus event the logic had last without its
    // lost-focus event.
    std::optional<Control> focused_;
    // A left press on the list is under way, and whether it changed the
    // current row (which raised the click event already).
    bool pressing_ = false;
    bool pressChangedRow_ = false;
    QListWidget* list1_ = nullptr;
    QLineEdit* txtName_ = nullptr;
    QLineEdit* txtAdd_ = nullptr;
    QLineEdit* txtInterval_ = nullptr;
    QLineEdit* txtRef_ = nullptr;
    QCheckBox* chkScript_ = nullptr;
    QComboBox* cmbLayout_ = nullptr;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    QPushButton* command3_ = nullptr;
    QComboBox* combo1_ = nullptr;
    QMenu* mnuPopup_ = nullptr;
};

}  // namespace registry
