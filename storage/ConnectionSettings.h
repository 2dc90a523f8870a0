#pragma once

#include <QString>

namespace storage {

class SettingsFile;

// How the program reaches web servers, for page loads and downloads alike.
struct ConnectionSettings {
    // "http://" + [CONF] PROXY + ":" + [CONF] PROXYPORT; empty when PROXY is,
    // and then the environment's proxy (http_proxy, https_proxy, no_proxy)
    // applies. PROXY may carry "user:password@" before the host.
    QString proxy;
    // A request that stays below `minRate` bytes per second ([CONNECTION]
    // MINRATE) for `minRateSeconds` seconds ([CONNECTION] MINRATETIME) is
    // cut off like a silent one; a MINRATE of 0 sets no bound.
    long minRate = 0;
    long minRateSeconds = 0;
    // [CONNECTION] CAFILE: a PEM file of certificate authorities that the
    // program's own requests trust beside the system's; empty: the system's
    // alone.
    QString caFile;
};

inline constexpr long kDefaultMinRate = 100;
inline constexpr long kDefaultMinRateSeconds = 60;

// Reads the five keys afresh; a MINRATE that is not a whole number from 0 up,
// or a MINRATETIME that is not one from 1 up, takes its default.
ConnectionSettings ReadConnectionSettings(const SettingsFile& settings);

}  // namespace storage
