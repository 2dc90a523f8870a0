/*
 * Stateless helpers turn a transfer's time, response header and retry setting into log text or
 * decisions.
 */
#include "dispatch/LogRecords.h"

#include <QStringList>

namespace dispatch {

QString FormatDuration(qint64 ms, const QLocale& locale) {
    QString digits = QString::number(std::max<qint64>(ms, 0)).rightJustified(5, '0');
    const QString separator = locale.groupSeparator();
    // Going from the right keeps the remaining positions valid: 1234567 is split at 4, then at 1.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, separator);
    }
    return digits;
}

bool IsStatus200(const QString& header) {
    // Looked at for every finished transfer: views, no copies.
    QStringView line(header);
    if (const qsizetype end = line.indexOf(u'\n'); end >= 0) {
        line = line.first(end);
        // Otherwise a line without a reason phrase, "HTTP/1.1 200\r", would yield "200\r" and not
        // match.
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
    }
    bool isHttp = false;
    bool first = true;
    for (const QStringView field : line.tokenize(u' ', Qt::SkipEmptyParts)) {
        if (!first) {
            return isHttp && field == u"200";
        }
        isHttp = field.startsWith(u"HTTP/");
        first = false;
    }
    return false;
}

int RetryCount(const QString& setting) {
    bool ok = false;
    const int count = setting.trimmed().toInt(&ok);
    // A failed parse also gives 0, so ok separates "abc" (2) from "0" (0).
    return ok && count >= -32768 && count <= 32767 ? count : 2;
}

}  // namespace dispatch
