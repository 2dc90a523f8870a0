#pragma once

#include <QString>
#include <ostream>

// Lets GoogleTest show QString values (and lists of them) as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
