#include "settings/DownloadOptions.h"

#include <QString>

#include "storage/SettingsFile.h"

namespace settings {

namespace {

// No stored value holds a line break, so this default tells a missing key.
constexpr char kMissing[] = "\n";

}  // namespace

bool RememberDownloads(const storage::SettingsFile& settings) {
    return settings.ReadIni("CONF", "REMEMBER", "0") == QLatin1String("1");
}

bool NotifyOfDownloads(const storage::SettingsFile& settings) {
    const QString notify = settings.ReadIni("CONF", "NOTIFY", kMissing);
    if (notify == QLatin1String(kMissing)) {
        return RememberDownloads(settings);
    }
    return notify != QLatin1String("0");
}

}  // namespace settings
