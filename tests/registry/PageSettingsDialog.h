#pragma once

// The page settings logic on a temporary program folder, with a stand-in for
// its window, for the tests of the dialog's logic.

#include <QStringList>
#include <QUrl>
#include <optional>

#include "BrowserHome.h"
#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "platform/core/LocaleText.h"
#include "registry/PageSettings.h"
#include "registry/PageSettingsView.h"
#include "storage/PageList.h"
#include "storage/SettingsFile.h"

using registry::Control;
using registry::PageSettings;

inline const QString kDuplicate = QStringLiteral("既に登録されている名前と同一です");
inline QString SameNameInOtherCase(const QString& listed) {
    return QStringLiteral(
               "既に登録されている名前「%1」と大文字・小文字しか違わないため登録できません"
               "（設定が同じ所に保存されてしまいます）")
        .arg(listed);
}
inline const QString kUnfit = QStringLiteral(
    "この名前は登録できません。4文字以上で、CONF・CONNECTION・NO・LOG・Default "
    "以外の名前にしてください");
inline const QString kUnfitAddress = QStringLiteral(
    "このアドレスは登録できません。http:// か https:// で始まるアドレスにしてください");
inline const QString kUnfitInterval = QStringLiteral(
    "このサーチインターバルは登録できません。0から32767までの整数にしてください"
    "（10分にしました）");

// Stands in for the dialog's window. It moves the focus as the window system
// does (the control left loses it, then the next one gets it, unless a
// handler moved it on meanwhile) and records what the logic asked for.
class FocusingWindow : public registry::PageSettingsView {
  public:
    // Nothing: a button has the focus.
    void MoveFocus(std::optional<Control> to) {
        if (focus == to) {
            return;
        }
        const std::optional<Control> left = focus;
        focus = to;
        if (left) {
            logic->LostFocus(*left);
        }
        if (to && focus == to) {
            logic->GotFocus(*to);
        }
    }

    void Refresh() override {}
    void FocusName() override { MoveFocus(Control::txtName); }
    void CloseDialog() override { ++closes; }
    void OpenInBrowser(const QUrl& address) override { opened.append(address); }

    PageSettings* logic = nullptr;
    std::optional<Control> focus;
    QList<QUrl> opened;
    int closes = 0;
};

// A program folder, the dialog's logic on it with a home folder for the
// browser windows, and the user's gestures.
struct Dialog {
    Dialog() { window.logic = &logic; }

    // A page as an earlier dialog left it: its line, name section and referer.
    void Register(const QString& name, const QString& url, const QString& ref = {}) {
        pages.AccessPageList({}, {}, "NEW", name);
        settings.WriteIni(name, "URL", url);
        settings.WriteIni(name, "INTERVAL", "20");
        settings.WriteIni(url, "REF", ref);
    }

    QString Ini(const QString& section, const QString& key) const {
        return settings.ReadIni(section, key, "(none)");
    }
    // The page list file's lines, empty ones left out.
    QStringList Lines() const {
        return platform::FromLocal(folder.Read("config.txt")).split("\r\n", Qt::SkipEmptyParts);
    }
    QByteArray Files() const { return folder.Read("pikomike.ini") + folder.Read("config.txt"); }

    QString& Field(Control control) {
        switch (control) {
            case Control::txtAdd:
                return logic.fields.txtAdd;
            case Control::txtInterval:
                return logic.fields.txtInterval;
            case Control::txtRef:
                return logic.fields.txtRef;
            default:
                return logic.fields.txtName;
        }
    }
    // Goes into the field and replaces its text, when the focus stays there.
    void Type(Control control, const QString& text) {
        window.MoveFocus(control);
        if (window.focus == control) {
            Field(control) = text;
        }
    }
    void Choose(int index) {
        window.MoveFocus(Control::List1);
        logic.List1_Click(index);
    }
    void Press(void (PageSettings::*click)()) {
        window.MoveFocus(std::nullopt);
        (logic.*click)();
    }
    // Checks or unchecks chkScript, which takes the focus as a button does.
    void Check(bool on) {
        window.MoveFocus(std::nullopt);
        logic.fields.chkScript = on;
        logic.chkScript_Click();
    }
    // Chooses entry `index` of cmbLayout, which takes the focus as a button
    // does.
    void ChooseLayout(int index) {
        window.MoveFocus(std::nullopt);
        logic.fields.cmbLayout = index;
        logic.cmbLayout_Click();
    }
    QStringList Shown() const {
        const registry::Form2Fields& f = logic.fields;
        return {f.txtName, f.txtAdd, f.txtInterval, f.txtRef};
    }

    TempFolder folder;
    storage::SettingsFile settings{folder.Path(), "pikomike"};
    storage::PageList pages{folder.Path()};
    RecordingDialogs dialogs;
    FocusingWindow window;
    BrowserHome home;
    PageSettings logic{settings, pages, dialogs, window, home.Source()};
};
