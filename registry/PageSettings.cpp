#include "registry/PageSettings.h"

#include <QUrl>
#include <utility>

#include "platform/core/UserDialogs.h"
#include "registry/FieldChecks.h"
#include "registry/PageSettingsView.h"
#include "storage/FileHelpers.h"
#include "storage/PageList.h"
#include "storage/SettingsFile.h"

namespace registry {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kScriptKey = QStringLiteral("SCRIPT");
const QString kScriptOn = QStringLiteral("1");
const QString kLayoutKey = QStringLiteral("LAYOUT");
const QString kDuplicateName = QStringLiteral("既に登録されている名前と同一です");
// Sections of the settings file match without regard to letter case, so two
// such names would share one section.
const QString kSameNameInOtherCase = QStringLiteral(
    "既に登録されている名前「%1」と大文字・小文字しか違わないため登録できません"
    "（設定が同じ所に保存されてしまいます）");
const QString kUnfitName = QStringLiteral(
    "この名前は登録できません。4文字以上で、CONF・CONNECTION・NO・LOG・Default "
    "以外の名前にしてください");
const QString kUnfitAddress = QStringLiteral(
    "このアドレスは登録できません。http:// か https:// で始まるアドレスにしてください");
const QString kNoAddress = QStringLiteral(
    "アドレスのないページは登録できません。http:// か https:// で始まるアドレスを入れてください");
const QString kUnfitInterval = QStringLiteral(
    "このサーチインターバルは登録できません。0から32767までの整数にしてください"
    "（10分にしました）");

// The value of SCRIPT for the check box's state.
QString ScriptValue(bool on) {
    return on ? kScriptOn : QStringLiteral("0");
}

// The entry of the layout list that a stored LAYOUT shows.
int LayoutIndex(const QString& stored) {
    if (stored == QLatin1String("1")) {
        return 1;
    }
    if (stored == QLatin1String("2")) {
        return 2;
    }
    return 0;
}

}  // namespace

PageSettings::PageSettings(const storage::SettingsFile& settings, const storage::PageList& pageList,
                           platform::UserDialogs& dialogs, PageSettingsView& view,
                           BrowserWindowsSource browserWindows)
    : settings_(settings),
      pageList_(pageList),
      dialogs_(dialogs),
      view_(view),
      browserWindows_(std::move(browserWindows)) {}

void PageSettings::Form_Load() {
    fields = Form2Fields{};
    list1_.clear();
    listIndex_ = -1;
    oldName_.clear();
    unlisted_.clear();
    combo1_.clear();
    if (storage::FileExists(pageList_.Path())) {
        const QStringList pieces = pageList_.AccessPageList({}, {}, "GET", {}).split(kCrLf);
        for (const QString& piece : pieces) {
            if (piece.size() > 3) {
                list1_.append(piece);
            }
        }
    }
    view_.Refresh();
    if (!list1_.isEmpty()) {
        Select(0);
    }
}

void PageSettings::List1_Click(int index) {
    if (index >= 0 && index < list1_.size()) {
        Select(index);
    }
}

void PageSettings::List1_DblClick() {
    if (listIndex_ < 0) {
        return;
    }
    const QUrl address(settings_.ReadIni(list1_.at(listIndex_), "URL", ""));
    if (address.scheme() == "http" || address.scheme() == "https") {
        view_.OpenInBrowser(address);
    }
}

void PageSettings::Command1_Click() {
    SavePageFields();
    ClearFields();
    view_.FocusName();
}

void PageSettings::Command2_Click() {
    SavePageFields();
    if (listIndex_ < 0) {
        return;
    }
    int position = listIndex_;
    const QString name = list1_.at(position);
    const QString address = settings_.ReadIni(name, "URL", "");
    // Events ran during the read; a nested press may have deleted the entry.
    if (list1_.value(position) != name) {
        position = int(list1_.indexOf(name));
        if (position < 0) {
            return;
        }
    }
    if (!IsSectionOfAnotherPage(name, position)) {
        settings_.DeleteIniSection(name);
    }
    if (IsWebAddress(address) && !IsSectionOfAnotherPage(address, position)) {
        settings_.DeleteIniSection(address);
    }
    list1_.removeAt(position);
    listIndex_ = -1;
    view_.Refresh();
    pageList_.RemoveLines(name);
    ClearFields();
    if (position > 0) {
        Select(position - 1);
    } else if (!list1_.isEmpty()) {
        Select(0);
    }
}

void PageSettings::Command3_Click() {
    SavePageFields();
    view_.CloseDialog();
}

void PageSettings::GotFocus(Control control) {
    switch (control) {
        case Control::List1:
            SavePageFields();
            break;
        case Control::txtName:
            if (!fields.txtName.isEmpty() || oldName_.isEmpty()) {
                oldName_ = fields.txtName;
            }
            break;
        case Control::txtAdd:
        case Control::txtInterval:
        case Control::txtRef:
            if (fields.txtName.isEmpty()) {
                view_.FocusName();
            }
            break;
    }
}

void PageSettings::LostFocus(Control control) {
    switch (control) {
        case Control::List1:
            break;
        case Control::txtName:
            // The field holds the name being imported, which the import
            // registers itself.
            if (!importPending_) {
                NewOrRename();
            }
            break;
        case Control::txtAdd:
            if (fields.txtName.isEmpty()) {
                view_.FocusName();
            } else {
                const QString name = fields.txtName;
                const bool nothingTyped = NoAddressTyped();
                if (AcceptAddress()) {
                    Store(name, "URL", fields.txtAdd);
                    ListOnceItHasAnAddress(name);
                } else if (nothingTyped && name == unlisted_) {
                    dialogs_.ShowMessage(kNoAddress);
                }
            }
            break;
        case Control::txtInterval:
            if (!fields.txtName.isEmpty()) {
                const QString name = fields.txtName;
                Store(name, "INTERVAL", IntervalToStore());
            }
            break;
        case Control::txtRef:
            if (fields.txtName.isEmpty()) {
                view_.FocusName();
            } else {
                StoreReferer();
            }
            break;
    }
}

void PageSettings::chkScript_Click() {
    if (fields.txtName.isEmpty()) {
        view_.FocusName();
    } else {
        Store(fields.txtName, kScriptKey, ScriptValue(fields.chkScript));
    }
}

void PageSettings::cmbLayout_Click() {
    if (fields.txtName.isEmpty()) {
        view_.FocusName();
    } else {
        Store(fields.txtName, kLayoutKey, QString::number(fields.cmbLayout));
    }
}

void PageSettings::Combo1_DropDown() {
    combo1_.clear();
    if (const auto windows = browserWindows_()) {
        for (const platform::BrowserWindow& window : *windows) {
            if (window.LocationURL.left(4).toLower() == QLatin1String("http")) {
                combo1_.append(PageNameFromTitle(window.LocationName));
            }
        }
    }
    view_.Refresh();
}

void PageSettings::Combo1_Click(int index) {
    if (index < 0 || index >= combo1_.size()) {
        return;
    }
    const QString title = combo1_.at(index);
    ImportFirst([&title](const platform::BrowserWindow& window) {
        return window.LocationURL.startsWith(QLatin1String("http")) &&
               PageNameFromTitle(window.LocationName) == title;
    });
}

void PageSettings::GetURLFromOut(const QString& address) {
    const bool shown = ImportFirst([&address](const platform::BrowserWindow& window) {
        return window.LocationURL == address;
    });
    if (shown || importPending_) {
        return;
    }
    // No open window shows it: a new page with that address, as "追加"
    // starts one, waiting for its name. The emptied name field makes the
    // name typed there a new page, also where it had the focus already.
    Command1_Click();
    oldName_.clear();
    SetField(fields.txtAdd, address);
}

bool PageSettings::AddPageName(const QString& name) {
    if (!AcceptName(name)) {
        return false;
    }
    list1_.append(name);
    SetField(fields.txtName, name);
    SetField(fields.txtInterval, settings_.ReadIni("Default", "Interval", "10"));
    Select(int(list1_.size()) - 1);
    return true;
}

void PageSettings::SavePageFields() {
    if (fields.txtName.isEmpty()) {
        return;
    }
    const QString name = fields.txtName;
    if (AcceptAddress()) {
        Store(name, "URL", fields.txtAdd);
        ListOnceItHasAnAddress(name);
    }
    Store(name, "INTERVAL", IntervalToStore());
    Store(name, kScriptKey, ScriptValue(fields.chkScript));
    Store(name, kLayoutKey, QString::number(fields.cmbLayout));
    StoreReferer();
}

// Only an address the page loader can load is stored. A new page may be
// without one for now (as "追加" leaves it): it is not registered until it
// has one, and leaving its empty address field says so. Any other text is
// refused: the message, and the field shows the page's stored address again,
// or nothing when that is no loadable address either, so the next save does
// not refuse it once more.
bool PageSettings::AcceptAddress() {
    if (IsPageAddress(fields.txtAdd)) {
        return true;
    }
    if (fields.txtName == unlisted_ && NoAddressTyped()) {
        SetField(fields.txtAdd, QString());
        return false;
    }
    const QString stored = settings_.ReadIni(fields.txtName, "URL", "");
    SetField(fields.txtAdd, IsPageAddress(stored) ? stored : QString());
    dialogs_.ShowMessage(kUnfitAddress);
    return false;
}

bool PageSettings::NoAddressTyped() const {
    return fields.txtAdd.isEmpty() || fields.txtAdd == QLatin1String("http://");
}

void PageSettings::ListOnceItHasAnAddress(const QString& name) {
    if (name == unlisted_) {
        unlisted_.clear();
        pageList_.AccessPageList({}, {}, "NEW", name);
    }
}

// The interval the schedule is to read: the field's text when it is a whole
// number from 0 to 32767. Otherwise "10", which the field shows too: without a
// word for an empty field, with the message for any other text ("1.5" would
// be read as 0, "never").
QString PageSettings::IntervalToStore() {
    const QString typed = fields.txtInterval;
    if (IsIntervalMinutes(typed)) {
        return typed;
    }
    const QString fallback = QStringLiteral("10");
    SetField(fields.txtInterval, fallback);
    if (!typed.trimmed().isEmpty()) {
        dialogs_.ShowMessage(kUnfitInterval);
    }
    return fallback;
}

// The referer goes into the address section, which only a web address names:
// a text such as "conf" would name a fixed section of the settings file.
void PageSettings::StoreReferer() {
    if (IsWebAddress(fields.txtAdd)) {
        Store(fields.txtAdd, "REF", fields.txtRef);
    }
}

// Delete keeps a section that names another listed page, since it holds
// that page's keys: section names match without regard to letter case, and
// a list stored by an older version may hold "gallery" beside "Gallery". It
// removes the page's address section only when a web address names it: an
// address stored by an older version, such as "conf", names a fixed section.
bool PageSettings::IsSectionOfAnotherPage(const QString& section, int position) const {
    for (int row = 0; row < list1_.size(); ++row) {
        if (row != position && list1_.at(row).compare(section, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

// Choosing an entry, by the user or by the code, raises the list's click
// event at once: the shown page is saved, then the chosen one shown.
void PageSettings::Select(int index) {
    listIndex_ = index;
    view_.Refresh();
    SavePageFields();
    ShowSelected();
}

void PageSettings::ShowSelected() {
    const QString entry = list1_.at(listIndex_);
    SetField(fields.txtName, entry);
    SetField(fields.txtAdd, settings_.ReadIni(entry, "URL", ""));
    SetField(fields.txtInterval, settings_.ReadIni(fields.txtName, "INTERVAL", ""));
    SetField(fields.txtRef, settings_.ReadIni(fields.txtAdd, "REF", ""));
    SetField(fields.chkScript, settings_.ReadIni(fields.txtName, kScriptKey, "") == kScriptOn);
    SetField(fields.cmbLayout, LayoutIndex(settings_.ReadIni(fields.txtName, kLayoutKey, "")));
}

// The fields as "追加" and "削除" leave them: all empty, the box unchecked and
// the layout on its first entry.
void PageSettings::ClearFields() {
    fields.txtName.clear();
    fields.txtAdd.clear();
    fields.txtRef.clear();
    fields.txtInterval.clear();
    fields.chkScript = false;
    fields.cmbLayout = 0;
    view_.Refresh();
}

// The name field lost the focus: a name typed into an emptied field
// registers a new page, a changed name renames the shown one. A refused name
// is taken out of the field again, so the other fields' writes cannot reach
// the section of the page that already has it or a fixed section.
void PageSettings::NewOrRename() {
    const QString name = fields.txtName;
    if (oldName_.isEmpty() && !name.isEmpty()) {
        const QString before = std::exchange(unlisted_, name);
        if (!AddPageName(name)) {
            unlisted_ = before;
            SetField(fields.txtName, QString());
        }
    } else if (name != oldName_) {
        if (AcceptName(name, oldName_)) {
            Rename(name);
        } else {
            SetField(fields.txtName, oldName_);
        }
    }
    oldName_.clear();
}

// The name section takes the new name with its keys; the address section
// stays, as the address did not change.
void PageSettings::Rename(const QString& name) {
    if (oldName_ == unlisted_) {
        unlisted_ = name;
    }
    settings_.RenameIniSection(oldName_, name);
    for (QString& entry : list1_) {
        if (entry == oldName_) {
            entry = name;
            view_.Refresh();
            pageList_.AccessPageList(oldName_, name, "REP", {});
        }
    }
}

// `renamed` is the name of the page being renamed, whose entries take the
// new name and so are no other page's.
bool PageSettings::AcceptName(const QString& name, const QString& renamed) {
    if (name.isEmpty()) {
        return false;
    }
    if (list1_.contains(name)) {
        dialogs_.ShowMessage(kDuplicateName);
        return false;
    }
    for (const QString& entry : list1_) {
        if (entry != renamed && entry.compare(name, Qt::CaseInsensitive) == 0) {
            dialogs_.ShowMessage(kSameNameInOtherCase.arg(entry));
            return false;
        }
    }
    if (!IsFitPageName(name)) {
        dialogs_.ShowMessage(kUnfitName);
        return false;
    }
    return true;
}

void PageSettings::SetField(QString& field, const QString& text) {
    field = text;
    view_.Refresh();
}

void PageSettings::SetField(bool& field, bool state) {
    field = state;
    view_.Refresh();
}

void PageSettings::SetField(int& field, int index) {
    field = index;
    view_.Refresh();
}

void PageSettings::Store(const QString& section, const QString& key, const QString& value) {
    // No section is made for an empty field or for the address field's
    // initial "http://", which names no page.
    if (!section.isEmpty() && section != QLatin1String("http://")) {
        settings_.WriteIni(section, key, value);
    }
}

bool PageSettings::ImportFirst(const std::function<bool(const platform::BrowserWindow&)>& matches) {
    if (const auto windows = browserWindows_()) {
        for (const platform::BrowserWindow& window : *windows) {
            if (matches(window)) {
                Import(window);
                return true;
            }
        }
    }
    return false;
}

// The name is checked before anything moves, so a refused import changes
// nothing. Then the focus goes to the name field: the control it leaves
// stores its text under the page shown until now, and the name field records
// that page's name. Then the page is registered, shown with the window's
// address, interval "10", no referer, its scripts off and the first layout,
// and stored.
// A window whose address holds a line break is not imported: the settings
// file refuses such a value, which would leave the page without an address.
// One whose address is no web address (the drop-down's test lets "httpx:"
// through, and a dropped address can be anything) is refused with the
// message of the address field.
// An import that arrives while another one registers its page is ignored.
void PageSettings::Import(const platform::BrowserWindow& window) {
    const QString name = PageNameFromTitle(window.LocationName);
    const QString& address = window.LocationURL;
    if (importPending_ || address.contains('\r') || address.contains('\n')) {
        return;
    }
    if (!IsPageAddress(address)) {
        dialogs_.ShowMessage(kUnfitAddress);
        return;
    }
    if (!AcceptName(name)) {
        return;
    }
    view_.FocusName();
    importPending_ = true;
    const QString before = std::exchange(unlisted_, name);
    if (AddPageName(name)) {
        SetField(fields.txtAdd, address);
        SetField(fields.txtRef, QString());
        SetField(fields.txtInterval, QStringLiteral("10"));
        SetField(fields.chkScript, false);
        SetField(fields.cmbLayout, 0);
        SavePageFields();  // registers it, with its address
        oldName_ = name;
    } else {
        unlisted_ = before;
    }
    importPending_ = false;
}

}  // namespace registry
