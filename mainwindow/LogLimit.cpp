#include "mainwindow/LogLimit.h"

#include "dispatch/ActivityLog.h"
#include "storage/SettingsFile.h"

namespace mainwindow {

qint64 LogLimitFrom(const QString& setting) {
    bool ok = false;
    const qint64 limit = setting.trimmed().toLongLong(&ok);
    return ok ? limit : 100000;
}

void EnforceLogLimit(dispatch::ActivityLog& log, const storage::SettingsFile& settings) {
    const qint64 limit = LogLimitFrom(settings.ReadIni("LOG", "MAX", "100000"));
    // An empty log is short enough whatever the limit (a limit below 0 would
    // otherwise clear it for ever).
    if (!log.Text().isEmpty() && log.Text().size() > limit) {
        log.Clear();
    }
}

}  // namespace mainwindow
