#include "mainwindow/UpdateNotice.h"

#include <QObject>

#include "platform/browser/WebBrowser.h"
#include "platform/core/EventLoop.h"
#include "platform/core/UserDialogs.h"
#include "storage/SettingsFile.h"

namespace mainwindow {

UpdateNotice::UpdateNotice(const storage::SettingsFile& settings, platform::CurlMulti& multi,
                           platform::UserDialogs& dialogs, std::uint32_t waitMs)
    : settings_(settings), multi_(multi), dialogs_(dialogs), waitMs_(waitMs) {}

void UpdateNotice::CheckLatestVersion() {
    const QString address =
        settings_.ReadIni("CONF", "VERSIONURL", QString::fromLatin1(kDefaultAddress));
    if (address.isEmpty()) {
        return;
    }

    // The browser lives for this look-up only: when the wait gives up, its
    // destruction also drops the connection to a server that never answered.
    platform::WebBrowser wb1(multi_);
    bool versionPageLoaded = false;
    QObject::connect(&wb1, &platform::WebBrowser::DocumentComplete,
                     [&versionPageLoaded] { versionPageLoaded = true; });
    wb1.Navigate2(address);
    if (!platform::WaitUntil([&versionPageLoaded] { return versionPageLoaded; }, waitMs_)) {
        dialogs_.ShowMessage(QStringLiteral("タイムアウト\r\n接続できませんでした。"));
        return;
    }

    // Any document counts as loaded, an error page too; only a text with the
    // word and two "#" around the number gives a notice.
    const QString body = wb1.Document().BodyOuterHTML().toString();
    if (!body.contains(QStringLiteral("version"))) {
        return;
    }
    const qsizetype p1 = body.indexOf('#');
    const qsizetype p2 = p1 < 0 ? -1 : body.indexOf('#', p1 + 1);
    if (p2 < 0) {
        return;
    }
    latestVersionText_ = QStringLiteral("現在の最新版:") + body.mid(p1 + 1, p2 - p1 - 1);
}

}  // namespace mainwindow
