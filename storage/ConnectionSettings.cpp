/*
 * Builds the connection values from the settings file, putting a default in place of a rate number
 * that cannot be used.
 */
#include "storage/ConnectionSettings.h"

#include "storage/SettingsFile.h"

namespace storage {

namespace {

long WholeNumberFrom(const QString& text, long least, long fallback) {
    bool ok = false;
    // Text that is no number or overflows an int clears `ok`. With `least` 0 and `fallback` 100,
    // "-1" gives 100 but "0" stays 0.
    const int number = text.trimmed().toInt(&ok);
    return ok && number >= least ? number : fallback;
}

}  // namespace

ConnectionSettings ReadConnectionSettings(const SettingsFile& settings) {
    ConnectionSettings connection;
    const QString host = settings.ReadIni("CONF", "PROXY", "");
    if (!host.isEmpty()) {
        connection.proxy = "http://" + host + ":" + settings.ReadIni("CONF", "PROXYPORT", "");
    }
    connection.minRate =
        WholeNumberFrom(settings.ReadIni("CONNECTION", "MINRATE", ""), 0, kDefaultMinRate);
    connection.minRateSeconds = WholeNumberFrom(settings.ReadIni("CONNECTION", "MINRATETIME", ""),
                                                1, kDefaultMinRateSeconds);
    connection.caFile = settings.ReadIni("CONNECTION", "CAFILE", "").trimmed();
    return connection;
}

}  // namespace storage
