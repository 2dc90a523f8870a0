/*
 * Pure conversions from settings text to the values a page scan uses; a number or choice that
 * cannot be used silently becomes a default, so callers get no error.
 */
#include "crawl/ScanSettings.h"

namespace crawl {

namespace {

constexpr int kDefaultSeconds = 10;

}  // namespace

QStringList ExtensionList(const QString& ext) {
    return ext.split(QChar(' '), Qt::KeepEmptyParts);
}

std::uint32_t LoadBoundMs(const QString& timeout) {
    bool ok = false;
    const short seconds = timeout.toShort(&ok);
    // Zero and negatives parse but still take the default: "0" gives 10000.
    return std::uint32_t(ok && seconds >= 1 ? seconds : kDefaultSeconds) * 1000;
}

QString PageTimeOutText(const QString& timeout) {
    bool ok = false;
    const short seconds = timeout.toShort(&ok);
    // Unlike LoadBoundMs, zero and negatives pass through: "0" stays "0", while "40000" overflows
    // a short and becomes "10".
    return QString::number(ok ? seconds : kDefaultSeconds);
}

bool RunsScripts(const QString& script) {
    return script == QLatin1String("1");
}

QString PageHeaderText(const QString& pageAddress, const QString& ref, const QString& agent) {
    return "REFERER:" + (ref.isEmpty() ? pageAddress : ref) + "\r\nUSER_AGENT:" + agent;
}

int PagesAheadFrom(const QString& text) {
    bool ok = false;
    const int pages = text.trimmed().toInt(&ok);
    // Out of range means the default, not the nearest bound: "65" gives 15.
    return ok && pages >= 0 && pages <= 64 ? pages : kDefaultPagesAhead;
}

PageLayout PageLayoutOf(const QString& layout) {
    if (layout == QLatin1String("1")) {
        return PageLayout::ShownImages;
    }
    if (layout == QLatin1String("2")) {
        return PageLayout::PagesBehindThumbnails;
    }
    return PageLayout::Automatic;
}

}  // namespace crawl
