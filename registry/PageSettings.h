#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/browser/ShellWindows.h"

namespace platform {
class UserDialogs;
}
namespace storage {
class PageList;
class SettingsFile;
}  // namespace storage

namespace registry {

class PageSettingsView;

// The open browser windows, or nothing when no collection is obtained.
using BrowserWindowsSource = std::function<std::optional<QList<platform::BrowserWindow>>()>;

// The controls of the page settings dialog that have focus events.
enum class Control { List1, txtName, txtAdd, txtInterval, txtRef };

// The texts of the dialog's fields, the state of its check box and the entry
// chosen in its drop-down list, by their control names, as a freshly opened
// dialog holds them.
struct Form2Fields {
    QString txtName;
    QString txtAdd = QStringLiteral("http://");
    QString txtInterval = QStringLiteral("10");
    QString txtRef;
    bool chkScript = false;  // "スクリプトを実行する"
    // "ページの作り": 0 自動（直接リンク／サブページ）, 1 ページに表示された画像,
    // 2 サムネイルの先のページ.
    int cmbLayout = 0;
};

// What the page settings dialog does: the page list and the fields of the
// shown page, and what each event of the dialog does to them and to the
// settings file and the page list file. Changes are stored as the user goes:
// when a field loses the focus, another page is chosen or a button is pressed.
//
// The window raises the events in the order the window system delivers
// them: the lost focus of the control being left before the got focus of the
// next one and before a click on it. It writes the user's typing and the
// check box's new state into `fields` as they happen.
//
// The check box tells whether the page's scripts are run when it is loaded:
// key SCRIPT of the name section, "1" for on, anything else (or none) for
// off. A new or imported page starts with it off. The drop-down list tells
// how the page's links to files are looked for: key LAYOUT of the name
// section, "1" or "2" for those entries, anything else (or none) for entry 0,
// stored as "0". A new or imported page starts with entry 0.
//
// Nothing is ever written into a section with an empty name: SavePageFields
// does nothing while txtName is empty, and a field's write that would go to
// an empty name or an empty address is skipped.
//
// Wherever the dialog stores an address (the address field's lost focus,
// SavePageFields, an import) it must be empty or a web address (IsWebAddress);
// any other text is refused with a message, so an address never names a fixed
// section of the settings file, whose referer write or deletion would reach
// it. Wherever it stores an interval (the interval field's lost focus,
// SavePageFields) it must be a whole number from 0 to 32767
// (IsIntervalMinutes); an empty field becomes "10", any other text "10" with a
// message.
//
// A page can also be imported from an open browser window (Combo1 and
// GetURLFromOut): the window's title, without its line breaks, becomes the
// page's name and its address the page's address. The import is completed at
// once, whether or not the name field already had the focus, and only the
// first matching window is imported.
class PageSettings {
  public:
    PageSettings(
        const storage::SettingsFile& settings, const storage::PageList& pageList,
        platform::UserDialogs& dialogs, PageSettingsView& view,
        BrowserWindowsSource browserWindows = [] { return platform::ShellWindows(); });

    // Dialog load: starts afresh (initial texts, empty members), lists every
    // line of the page list file longer than 3 characters and chooses the
    // first page.
    void Form_Load();

    // The user chose entry `index` (0-based) of List1: the shown page is
    // saved, then the chosen one shown.
    void List1_Click(int index);
    // Opens the chosen page's stored address, when it is an http or https
    // address, in the user's browser.
    void List1_DblClick();
    // "追加" (also the pop-up's "追加"): saves the shown page, empties the
    // fields and puts the focus in txtName, whose first lost focus after a
    // name was typed registers the new page.
    void Command1_Click();
    // "削除" (also the pop-up's "削除"): deletes the chosen page from the list,
    // the page list file (keeping the other lines' bytes) and both of its
    // sections, then chooses the page before it, or the first one. The
    // address section is deleted only when a web address names it and no
    // other listed page has that name.
    void Command2_Click();
    // "ＯＫ": saves the shown page and closes the dialog.
    void Command3_Click();

    void GotFocus(Control control);
    void LostFocus(Control control);

    // The user checked or unchecked chkScript (`fields` holds its new
    // state): it is stored at once for the shown page. With the name field
    // empty nothing is stored and the focus goes back to txtName; the state
    // stays shown and is stored with the page once it has a name.
    void chkScript_Click();
    // The user chose an entry of cmbLayout (`fields` holds its index): it is
    // stored at once for the shown page, as chkScript_Click stores the box.
    void cmbLayout_Click();

    // Combo1 drops down: lists the titles (as page names) of the open windows
    // whose address begins with "http" in any letter case.
    void Combo1_DropDown();
    // The user chose entry `index` (0-based) of Combo1: imports the first
    // open window whose address begins with "http" (in lower case) and whose
    // title is that entry.
    void Combo1_Click(int index);
    // Imports the first open window that shows exactly `address`. When none
    // does, starts a new page as "追加" does, with `address` in txtAdd and the
    // focus in the empty txtName: the name typed there registers the page
    // with that address when the field is left. The caller shows the dialog
    // first.
    void GetURLFromOut(const QString& address);

    // Registers `name` in the list (not yet in the page list file), shows
    // the default interval and chooses the new entry, which saves the fields
    // under the new name. False, with nothing changed, for an empty name, a
    // name already listed ("既に登録されている名前と同一です"), one that
    // differs from a listed name only in letter case (both would share one
    // settings section) or a name unfit for a page (IsFitPageName).
    bool AddPageName(const QString& name);
    // Stores the shown page: its address (unless refused), interval (see
    // above), check box ("1" or "0") and layout ("0" to "2") in its name
    // section, its referer in its address section when a web address names
    // it.
    void SavePageFields();

    Form2Fields fields;
    const QStringList& List1() const { return list1_; }
    const QStringList& Combo1() const { return combo1_; }
    // The chosen entry, 0-based; -1 when none is.
    int ListIndex() const { return listIndex_; }
    // The name as it stood when txtName last got the focus.
    const QString& OldName() const { return oldName_; }

  private:
    void Select(int index);
    void ClearFields();
    void ShowSelected();
    void NewOrRename();
    void Rename(const QString& name);
    bool AcceptName(const QString& name, const QString& renamed = {});
    void SetField(QString& field, const QString& text);
    void SetField(bool& field, bool state);
    void SetField(int& field, int index);
    void Store(const QString& section, const QString& key, const QString& value);
    bool AcceptAddress();
    bool NoAddressTyped() const;
    void ListOnceItHasAnAddress(const QString& name);
    QString IntervalToStore();
    void StoreReferer();
    bool IsSectionOfAnotherPage(const QString& section, int position) const;
    // Whether a window matched (its import may still have been refused).
    bool ImportFirst(const std::function<bool(const platform::BrowserWindow&)>& matches);
    void Import(const platform::BrowserWindow& window);

    const storage::SettingsFile& settings_;
    const storage::PageList& pageList_;
    platform::UserDialogs& dialogs_;
    PageSettingsView& view_;
    BrowserWindowsSource browserWindows_;
    QStringList list1_;
    int listIndex_ = -1;
    QString oldName_;
    // A new page, shown in List1 but written to the page list only once it
    // has an address the page loader can load.
    QString unlisted_;
    QStringList combo1_;
    // True while an import registers its page (settings reads inside let
    // events run).
    bool importPending_ = false;
};

}  // namespace registry
