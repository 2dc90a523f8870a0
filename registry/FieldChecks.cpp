/*
 * Judges a page's interval, address and name as plain text and stores nothing; the stricter
 * address check builds on the looser one.
 */
#include "registry/FieldChecks.h"

#include <QRegularExpression>

#include "platform/browser/PageAddress.h"
#include "platform/core/WholeNumberText.h"

namespace registry {

bool IsIntervalMinutes(const QString& text) {
    return platform::WholeNumberIn(text, 0, 32767).has_value();
}

bool IsWebAddress(const QString& text) {
    return (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
            text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) &&
           !text.contains('\r') && !text.contains('\n');
}

bool IsPageAddress(const QString& text) {
    // The qualifier is needed: a bare IsPageAddress here would call this function again without
    // end.
    return IsWebAddress(text) && platform::IsPageAddress(text);
}

bool IsFitPageName(const QString& name) {
    if (name.size() <= 3) {
        return false;
    }
    static const QString fixedSections[] = {"CONF", "CONNECTION", "NO", "LOG", "Default"};
    // The length test counts blanks but this comparison does not: " NO " has 4 characters, passes
    // above and is refused here as "NO".
    const QString wanted = name.trimmed();
    for (const QString& section : fixedSections) {
        if (wanted.compare(section, Qt::CaseInsensitive) == 0) {
            return false;
        }
    }
    return true;
}

QString PageNameFromTitle(const QString& title) {
    static const QRegularExpression lineBreaks(
        QStringLiteral(R"([\r\n\x{0B}\x{0C}\x{85}\x{2028}\x{2029}])"));
    // Works on a copy and puts no blank in: "a\r\nb" gives "ab".
    return QString(title).remove(lineBreaks);
}

}  // namespace registry
