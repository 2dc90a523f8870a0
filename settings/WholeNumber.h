#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace settings {

// The text as a 16-bit signed whole number: an optional sign, digits with an
// optional decimal fraction, blanks around it allowed. A fraction is rounded to
// the nearest whole number, a half to the even neighbour (8.5 gives 8, 9.5
// gives 10). Nothing when the text is no such number or the rounded value lies
// outside -32768..32767.
std::optional<qint16> WholeNumber16(const QString& text);

}  // namespace settings
