/*
 * Carries the dialog's texts between `fields` and the settings file, and fills the excluded-domain
 * list that the caller shares with it. Load sets `fields` for the window to show, and
 * Command1_Click checks them and writes them out. Both click handlers work on `fields` alone, so
 * the window must copy its controls there before it calls them.
 */
#include "settings/GeneralSettings.h"

#include <QFileInfo>

#include "platform/core/LocaleText.h"
#include "platform/core/UserDialogs.h"
#include "platform/core/WholeNumberText.h"
#include "settings/DownloadOptions.h"
#include "settings/WholeNumber.h"
#include "storage/DefaultExtensions.h"
#include "storage/FileHelpers.h"
#include "storage/SettingsFile.h"
#include "storage/TextLines.h"

namespace settings {

namespace {

const QString kUnfitTimeOut = QStringLiteral(
    "このタイムアウトは保存できません。0から32767までの整数（秒）にしてください"
    "（何も保存していません）");
const QString kUnfitPort = QStringLiteral(
    "このポートは保存できません。1から65535までの整数にしてください（何も保存していません）");

}  // namespace

// Only references are kept, so all three objects must outlive this one.
GeneralSettings::GeneralSettings(const storage::SettingsFile& settings,
                                 platform::UserDialogs& dialogs, QStringList& excludedDomains)
    : settings_(settings), dialogs_(dialogs), excludedDomains_(excludedDomains) {}

void GeneralSettings::Load() {
    fields = Form3Fields{};
    fields.txtTout = settings_.ReadIni("CONF", "TIMEOUT", "10");
    fields.txtPro = settings_.ReadIni("CONF", "PROXY", "");
    fields.txtPort = settings_.ReadIni("CONF", "PROXYPORT", "");
    fields.cmbAgent = settings_.ReadIni("CONF", "AGENT", QStringLiteral("ぴこみけ"));
    // The fallback is the "16" that the reset above has just put into the field.
    fields.Text1 = settings_.ReadIni("CONNECTION", "NUM", fields.Text1);
    fields.txtExt = settings_.ReadIni("CONF", "EXT", storage::kDefaultExtensions);
    fields.Text2 = settings_.ReadIni("NO", "DOMAIN", "");
    fields.chkRemember = RememberDownloads(settings_);
    fields.chkNotify = NotifyOfDownloads(settings_);
}

// The time-out is read as 16-bit seconds (0 and an empty field give the
// default); the port goes into the proxy's address as it is stored, so it is
// stored as its number.
bool GeneralSettings::Command1_Click() {
    // Both checks come before the first write, so a refused port cannot leave a new time-out in
    // the file.
    if (!fields.txtTout.trimmed().isEmpty() && !platform::WholeNumberIn(fields.txtTout, 0, 32767)) {
        dialogs_.ShowMessage(kUnfitTimeOut);
        return false;
    }
    if (!fields.txtPort.trimmed().isEmpty()) {
        const std::optional<qlonglong> port = platform::WholeNumberIn(fields.txtPort, 1, 65535);
        if (!port) {
            dialogs_.ShowMessage(kUnfitPort);
            return false;
        }
        fields.txtPort = QString::number(*port);
    } else {
        // A port of blanks alone would otherwise end up inside the proxy's address.
        fields.txtPort.clear();
    }
    settings_.WriteIni("CONF", "TIMEOUT", fields.txtTout);
    settings_.WriteIni("CONF", "PROXY", fields.txtPro);
    settings_.WriteIni("CONF", "PROXYPORT", fields.txtPort);
    settings_.WriteIni("CONF", "AGENT", fields.cmbAgent);
    settings_.WriteIni("CONF", "EXT", fields.txtExt);
    // A fraction is rounded only in what is stored: "7.5" stores 8, while the field keeps "7.5"
    // until the next Load.
    const std::optional<qint16> slotCount = WholeNumber16(fields.Text1);
    if (!slotCount) {
        fields.Text1 = QStringLiteral("16");
    }
    settings_.WriteIni("CONNECTION", "NUM", QString::number(slotCount.value_or(16)));
    const auto onOff = [](bool on) { return QString(on ? "1" : "0"); };
    if (fields.chkRemember != RememberDownloads(settings_)) {
        settings_.WriteIni("CONF", "REMEMBER", onOff(fields.chkRemember));
    }
    // Compared after REMEMBER is written, since a missing NOTIFY follows it. With REMEMBER at 0
    // and no NOTIFY, ticking only chkRemember makes the file mean that the user is told, so the
    // clear chkNotify is stored as "0"; ticking both leaves NOTIFY missing.
    if (fields.chkNotify != NotifyOfDownloads(settings_)) {
        settings_.WriteIni("CONF", "NOTIFY", onOff(fields.chkNotify));
    }
    return true;
}

void GeneralSettings::Command2_Click() {
    const std::optional<QString> chosen = dialogs_.ChooseFileToOpen();
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    const QString path = QFileInfo(*chosen).absoluteFilePath();
    QByteArray bytes;
    if (storage::ReadFileBytes(path, bytes) != storage::ReadResult::Read) {
        return;
    }
    // Whole lines, each ended by CR LF, so the list ends with an empty entry;
    // an empty file has no lines and gives an empty list.
    const QString text = platform::FromLocal(storage::JoinLinesCrLf(bytes));
    // Splitting an empty text would give one empty entry, not none.
    excludedDomains_ = text.isEmpty() ? QStringList() : text.split(storage::kCrLf);
    fields.Text2 = path;
    settings_.WriteIni("NO", "DOMAIN", path);
}

}  // namespace settings
