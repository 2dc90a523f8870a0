#include "dispatch/LogRecords.h"

#include <QStringList>

#include <curl/curl.h>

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
    return ok && count >= -32768 && count <= 32767 ? count : 2;
}

namespace {

// What the transfer's code means to a user; the transfer's own text
// follows. Empty for a code without a text of its own.
QString FailureKind(int code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("ホスト名が見つかりません");
        case CURLE_COULDNT_CONNECT:
            return QStringLiteral("接続できませんでした");
        case CURLE_OPERATION_TIMEDOUT:
            return QStringLiteral("タイムアウト");
        case CURLE_PEER_FAILED_VERIFICATION:
            return QStringLiteral("証明書を確かめられませんでした");
        case CURLE_SSL_CONNECT_ERROR:
            return QStringLiteral("暗号化した接続を始められませんでした");
        case CURLE_WRITE_ERROR:
            return QStringLiteral("本文を書き込めませんでした");
        case CURLE_FILESIZE_EXCEEDED:
            return QStringLiteral("本文が大きすぎます");
        case CURLE_WEIRD_SERVER_REPLY:
            return QStringLiteral("応答が正しくありません");
        case CURLE_PARTIAL_FILE:
            return QStringLiteral("本文が途中で切れました");
        case CURLE_GOT_NOTHING:
            return QStringLiteral("応答がありませんでした");
        case CURLE_SEND_ERROR:
            return QStringLiteral("送信できませんでした");
        case CURLE_RECV_ERROR:
            return QStringLiteral("受信できませんでした");
        case CURLE_TOO_MANY_REDIRECTS:
            return QStringLiteral("転送先が多すぎます");
        default:
            return {};
    }
}

}  // namespace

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
    detail = detail.simplified();
    QString kind = isNumber ? FailureKind(code) : QString();
    if (kind.isEmpty()) {
        kind = QStringLiteral("転送できませんでした");
        if (isNumber) {
            detail =
                detail.isEmpty() ? QString::number(code) : QString::number(code) + ": " + detail;
        }
    }
    return detail.isEmpty() ? kind : kind + "（" + detail + "）";
}

}  // namespace dispatch
