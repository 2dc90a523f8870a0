/*
 * Turns raw transfer results and a setting into values and text for the log. The functions share
 * no state and call none of each other. Input they cannot read gives a fallback (false, 2 or a
 * general failure text), not an error.
 */
#include "dispatch/LogRecords.h"

#include <QStringList>

#include "platform/net/TransferFailure.h"

namespace dispatch {

QString FormatDuration(qint64 ms, const QLocale& locale) {
    // Padding comes before grouping, so 212 becomes "00212", then "00,212"; a negative duration
    // counts as 0.
    QString digits = QString::number(std::max<qint64>(ms, 0)).rightJustified(5, '0');
    const QString separator = locale.groupSeparator();
    // Going from right to left keeps the positions still to come valid; stopping above 0 avoids a
    // leading separator for "123456".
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
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
    }
    bool isHttp = false;
    bool first = true;
    for (const QStringView field : line.tokenize(u' ', Qt::SkipEmptyParts)) {
        if (!first) {
            // The second field decides: "HTTP/1.1 200 OK" passes, "HTTP/1.1 2000" does not.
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
    // Zero and negative counts are kept; "40000" or an empty setting gives 2.
    return ok && count >= -32768 && count <= 32767 ? count : 2;
}

QString FailureReason(const QString& errorText, int timeOutSeconds) {
    QStringView rest = QStringView(errorText);
    if (rest.startsWith(u"ERR:")) {
        rest = rest.sliced(4);
    }
    if (rest == u"TimeOut") {
        return QStringLiteral("タイムアウト（%1秒）").arg(timeOutSeconds);
    }
    const qsizetype lineEnd = rest.indexOf(u"\r\n");
    bool isNumber = false;
    const int code = rest.first(lineEnd < 0 ? rest.size() : lineEnd).toInt(&isNumber);
    QString detail = lineEnd < 0 ? QString() : rest.sliced(lineEnd + 2).toString();
    // The record is one line of TAB-separated fields.
    detail.replace(u'\t', u' ').replace(u'\r', u' ').replace(u'\n', u' ');
    // Text of blanks alone becomes empty here, so no empty brackets follow.
    detail = detail.simplified();
    QString kind = isNumber ? platform::TransferFailureKind(code) : QString();
    if (kind.isEmpty()) {
        kind = QStringLiteral("転送できませんでした");
        // Without a known kind the code would be lost, so it leads the detail, as in "7: text".
        if (isNumber) {
            detail =
                detail.isEmpty() ? QString::number(code) : QString::number(code) + ": " + detail;
        }
    }
    return detail.isEmpty() ? kind : kind + "（" + detail + "）";
}

}  // namespace dispatch
