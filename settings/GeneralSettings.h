#pragma once

#include <QString>
#include <QStringList>

namespace platform {
class UserDialogs;
}
namespace storage {
class SettingsFile;
}

namespace settings {

// The texts of the general settings dialog's fields, by their control names,
// as a freshly opened dialog holds them before the settings are read.
struct Form3Fields {
    QString txtTout;
    QString txtPro;
    QString txtPort;
    QString cmbAgent;
    QString Text1 = QStringLiteral("16");
    QString txtExt;
    QString Text2;
    bool chkRemember = false;  // "ダウンロードしたアドレスを記録する"
    bool chkNotify = false;    // "新しいファイルを保存したら知らせる"
};

// What the general settings dialog does: read its fields when it opens, store
// them on "ＯＫ", and replace the excluded-domain list when the user chooses a
// list file. The window shows `fields` and hands the user's typing back in.
class GeneralSettings {
  public:
    GeneralSettings(const storage::SettingsFile& settings, platform::UserDialogs& dialogs,
                    QStringList& excludedDomains);

    // Opening: the fields start from their initial texts and are read from
    // the settings file one by one; events run after every read.
    void Load();

    // "ＯＫ": stores every field but Text2. A Text1 that holds no 16-bit whole
    // number becomes "16" and 16 is stored. A check box is stored as "1" or
    // "0" when the file does not already mean what it shows, so that a dialog
    // left as it was leaves a missing NOTIFY following REMEMBER. The time-out
    // must be empty or a whole number from 0 to 32767, the port empty or one
    // from 1 to 65535 (stored as its digits alone); any other text is refused
    // with a message and nothing is stored. True when the fields were stored,
    // and the window then closes.
    bool Command1_Click();

    // "...": the user picks the excluded-domain list file; its lines replace
    // ExcludedDomains, and Text2 and the settings file get its path at once.
    // A cancelled choice or a file that cannot be read changes nothing.
    void Command2_Click();

    Form3Fields fields;

  private:
    const storage::SettingsFile& settings_;
    platform::UserDialogs& dialogs_;
    QStringList& excludedDomains_;
};

}  // namespace settings
