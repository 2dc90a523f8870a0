/*
 * The pattern settles the form; conversion then settles whether the value fits qlonglong and the
 * range.
 */
#include "platform/core/WholeNumberText.h"

#include <QRegularExpression>

namespace platform {

std::optional<qlonglong> WholeNumberIn(const QString& text, qlonglong least, qlonglong most) {
    // Unlike $, \z refuses a final line break, which trimmed() would drop unnoticed.
    static const QRegularExpression whole(QStringLiteral(R"(\A[ \t]*[+-]?[0-9]+[ \t]*\z)"));
    if (!whole.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value < least || value > most) {
        return std::nullopt;
    }
    return value;
}

}  // namespace platform
