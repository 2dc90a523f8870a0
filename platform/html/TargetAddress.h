#pragma once

// How the page model reads the addresses a page's attributes hold. Internal
// to the page model.

#include <QString>
#include <QUrl>
#include <string_view>

namespace platform::html {

// An attribute value as an address parser reads it: without surrounding
// blanks and controls, and without tabs and line breaks inside.
QUrl AddressOf(std::string_view value);

// The attribute value `value` resolved against `base`, as a browser resolves
// it; the value as written when it is no address.
QString Target(const QUrl& base, std::string_view value);

}  // namespace platform::html
