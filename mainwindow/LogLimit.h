#pragma once

#include <QString>

namespace dispatch {
class ActivityLog;
}
namespace storage {
class SettingsFile;
}

namespace mainwindow {

// "LOG" "MAX" as a whole number of characters; anything else counts as 100000.
qint64 LogLimitFrom(const QString& setting);

// Empties the log when its text has grown past the limit; the limit is read
// afresh from the settings every time.
void EnforceLogLimit(dispatch::ActivityLog& log, const storage::SettingsFile& settings);

}  // namespace mainwindow
