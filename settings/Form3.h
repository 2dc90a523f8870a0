#pragma once

#include <QDialog>

#include "settings/GeneralSettings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace settings {

// The general settings dialog "全般設定", shown modeless. A view of
// settings::GeneralSettings: every opening reads the fields before the window
// appears, "ＯＫ" stores them and closes, "..." chooses the excluded-domain
// list file. Closing by the close box stores nothing. Its parent should be
// the main window: a dialog window owned by another stays out of the task bar.
class Form3 : public QDialog {
    Q_OBJECT

  public:
    Form3(const storage::SettingsFile& settings, platform::UserDialogs& dialogs,
          QStringList& excludedDomains, QWidget* parent = nullptr);

    // Showing a hidden dialog runs the dialog load first.
    void setVisible(bool visible) override;

    // Controls by their form names.
    QLineEdit* txtTout() const { return txtTout_; }
    QLineEdit* txtPro() const { return txtPro_; }
    QLineEdit* txtPort() const { return txtPort_; }
    QComboBox* cmbAgent() const { return cmbAgent_; }
    QLineEdit* Text1() const { return text1_; }
    QLineEdit* txtExt() const { return txtExt_; }
    QLineEdit* Text2() const { return text2_; }
    QCheckBox* chkRemember() const { return chkRemember_; }
    QCheckBox* chkNotify() const { return chkNotify_; }
    QPushButton* Command1() const { return command1_; }
    QPushButton* Command2() const { return command2_; }

  private:
    void BuildControls();
    void ShowFields();
    // Hands what the user typed to the logic before it acts.
    void TakeFields();
    void Command1_Click();
    void Command2_Click();

    GeneralSettings logic_;
    bool loading_ = false;
    QLineEdit* txtTout_ = nullptr;
    QLineEdit* txtPro_ = nullptr;
    QLineEdit* txtPort_ = nullptr;
    QComboBox* cmbAgent_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QLineEdit* txtExt_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QPushButton* command2_ = nullptr;
    QCheckBox* chkRemember_ = nullptr;
    QCheckBox* chkNotify_ = nullptr;
    QPushButton* command1_ = nullptr;
};

}  // namespace settings
