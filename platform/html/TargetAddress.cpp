/*
 * Cleans attribute text into a QUrl and resolves it against a base, falling back to the raw text
 * when the result is invalid.
 */
#include "platform/html/TargetAddress.h"

namespace platform::html {

QUrl AddressOf(std::string_view value) {
    QString text = QString::fromUtf8(value.data(), qsizetype(value.size()));
    // Removed before the trimming, so that blanks next to a line break at either end are trimmed
    // too.
    text.remove(QChar('\t')).remove(QChar('\n')).remove(QChar('\r'));
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20) {
        ++begin;
    }
    while (end > begin && text[end - 1].unicode() <= 0x20) {
        --end;
    }
    return QUrl(text.sliced(begin, end - begin));
}

QString Target(const QUrl& base, std::string_view value) {
    const QUrl target = base.resolved(AddressOf(value));
    return target.isValid() ? target.toString(QUrl::FullyEncoded)
                            : QString::fromUtf8(value.data(), qsizetype(value.size()));
}

}  // namespace platform::html
