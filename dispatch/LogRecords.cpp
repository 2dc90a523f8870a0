#include "dispatch/LogRecords.h"

#include <QStringList>

namespace dispatch {

QString FormatDuration(qint64 ms, const QLocale& locale) {
    QString digits = QString::number(std::max<qint64>(ms, 0)).rightJustified(5, '0');
    const QString separator = locale.groupSeparator();
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) {
        digits.insert(at, separator);
    }
    return digits;
}

bool IsStatus200(const QString& header) {
    const QString statusLine = header.section("\r\n", 0, 0).section('\n', 0, 0);
    const QStringList fields = statusLine.split(' ', Qt::SkipEmptyParts);
    return fields.size() >= 2 && fields[0].startsWith("HTTP/") && fields[1] == "200";
}

int RetryCount(const QString& setting) {
    bool ok = false;
    const int count = setting.trimmed().toInt(&ok);
    return ok && count >= -32768 && count <= 32767 ? count : 2;
}

}  // namespace dispatch
