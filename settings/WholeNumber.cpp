#include "settings/WholeNumber.h"

#include <QRegularExpression>
#include <algorithm>

namespace settings {

std::optional<qint16> WholeNumber16(const QString& text) {
    static const QRegularExpression number(QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?$"));
    const QRegularExpressionMatch match = number.match(text.trimmed());
    if (!match.hasMatch() || match.capturedLength(2) + match.capturedLength(3) == 0) {
        return std::nullopt;
    }
    // Leading zeros cannot push a small number out of range; more than five
    // digits that remain can.
    QString digits = match.captured(2);
    while (digits.size() > 1 && digits.front() == '0') {
        digits.remove(0, 1);
    }
    if (digits.size() > 5) {
        return std::nullopt;
    }
    int value = digits.toInt();

    // Rounded on the decimal digits themselves, so 2.5000001 gives 3 exactly.
    const QString fraction = match.captured(3);
    if (!fraction.isEmpty()) {
        const QChar first = fraction.front();
        const bool beyondHalf =
            std::any_of(fraction.begin() + 1, fraction.end(), [](QChar c) { return c != '0'; });
        if (first > '5' || (first == '5' && (beyondHalf || value % 2 == 1))) {
            ++value;
        }
    }
    if (match.captured(1) == "-") {
        value = -value;
    }
    if (value < -32768 || value > 32767) {
        return std::nullopt;
    }
    return qint16(value);
}

}  // namespace settings
