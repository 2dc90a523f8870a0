#include "registry/FieldChecks.h"

#include <QRegularExpression>

namespace registry {

bool IsDecimalNumber(const QString& text) {
    static const QRegularExpression number(
        QStringLiteral(R"(\A[ \t]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)[ \t]*\z)"));
    return number.match(text).hasMatch();
}

bool IsFitPageName(const QString& name) {
    if (name.size() <= 3) {
        return false;
    }
    static const QString fixedSections[] = {"CONF", "CONNECTION", "NO", "LOG", "Default"};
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
    return QString(title).remove(lineBreaks);
}

}  // namespace registry
