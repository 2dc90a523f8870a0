#pragma once

#include <QString>
#include <cstdint>

namespace platform {
class CurlMulti;
class UserDialogs;
}  // namespace platform
namespace storage {
class SettingsFile;
}

namespace mainwindow {

// The start-up look-up of the latest published version: loads the
// version-information text named by [CONF] VERSIONURL and turns the number
// between its first two "#" into the status-bar notice. An empty setting
// turns the look-up off.
class UpdateNotice {
  public:
    static constexpr std::uint32_t kWaitMs = 120 * 1000;
    // No published address yet: without the setting there is no look-up, so
    // start-up never waits on a host that cannot answer.
    static constexpr char kDefaultAddress[] = "";

    // `waitMs` bounds the wait for the version text.
    UpdateNotice(const storage::SettingsFile& settings, platform::CurlMulti& multi,
                 platform::UserDialogs& dialogs, std::uint32_t waitMs = kWaitMs);

    // Loads the version text, running the event loop meanwhile; on a time-out
    // tells the user and sets no notice.
    void CheckLatestVersion();

    // "現在の最新版:" + the number, or empty while there is no notice.
    const QString& LatestVersionText() const { return latestVersionText_; }

  private:
    const storage::SettingsFile& settings_;
    platform::CurlMulti& multi_;
    platform::UserDialogs& dialogs_;
    const std::uint32_t waitMs_;
    QString latestVersionText_;
};

}  // namespace mainwindow
