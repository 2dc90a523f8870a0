#pragma once

namespace storage {
class SettingsFile;
}

namespace settings {

// [CONF] REMEMBER: "1" has the address of every saved file appended to the
// download history, so that no later scan fetches it again; anything else,
// or nothing, leaves the history to the user.
bool RememberDownloads(const storage::SettingsFile& settings);

// [CONF] NOTIFY: whether the end of a run that saved files is told. "0" is
// off, any other value on; without the key it follows REMEMBER.
bool NotifyOfDownloads(const storage::SettingsFile& settings);

}  // namespace settings
