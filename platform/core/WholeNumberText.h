#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace platform {

// The value of a text that is digits with an optional sign and blanks
// (spaces, tabs) around them, when it lies from `least` to `most`. Leading
// zeros are read past. Nothing for any other text: "1.5", "1e3", an empty
// text, a digit string beyond any number.
std::optional<qlonglong> WholeNumberIn(const QString& text, qlonglong least, qlonglong most);

}  // namespace platform
