#pragma once

#include <QString>

namespace registry {

// A decimal number: an optional sign, digits with an optional fraction ("5",
// "2.5", ".5", "5."), blanks (spaces, tabs) around it allowed. No exponent,
// no thousands separators, no full-width digits.
bool IsDecimalNumber(const QString& text);

// Whether a page may be given this name. A name of 3 characters or fewer is
// never listed when the dialog opens, so such a page could be neither edited
// nor deleted; a name that the settings file matches with one of its fixed
// sections (CONF, CONNECTION, NO, LOG, Default; any letter case, blanks
// around it ignored) would read, write and on deletion remove the general
// settings.
bool IsFitPageName(const QString& name);

// The page name that a browser window's title gives: the title without its
// line breaks (CR, LF, VT, FF, NEL and the Unicode line and paragraph
// separators), so a title never becomes two lines of the page list or of the
// settings file, nor a name that an editor shows on two lines.
QString PageNameFromTitle(const QString& title);

}  // namespace registry
