/*
 * Checks header lines one at a time, keeping the agreed length of the current block between calls
 * to Accept.
 */
#include "platform/net/ContentLength.h"

#include <QByteArray>
#include <QList>

namespace platform {

namespace {

constexpr char kField[] = "content-length:";
// More digits could overflow; no real body is that long.
constexpr qsizetype kMaxDigits = 18;

// Signs and inner blanks are refused, as are empty items, so "5," fails. Eighteen digits stay
// below the qint64 limit of about 9.2e18.
std::optional<qint64> LengthOf(QByteArrayView text) {
    const QByteArray digits = text.toByteArray().trimmed();
    if (digits.isEmpty() || digits.size() > kMaxDigits) {
        return std::nullopt;
    }
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    return digits.toLongLong();
}

}  // namespace

bool ContentLengthCheck::Accept(QByteArrayView line) {
    if (line.startsWith("HTTP/")) {
        length_.reset();
        return true;
    }
    // sizeof counts the closing null, hence the minus one.
    const qsizetype name = qsizetype(sizeof kField) - 1;
    if (line.size() < name || line.first(name).compare(kField, Qt::CaseInsensitive) != 0) {
        return true;
    }
    for (const QByteArray& item : line.sliced(name).toByteArray().split(',')) {
        const std::optional<qint64> length = LengthOf(item);
        // "5, 5" passes and leaves 5, while "5, 6" fails at its second item.
        if (!length || (length_ && *length_ != *length)) {
            return false;
        }
        length_ = length;
    }
    return true;
}

}  // namespace platform
