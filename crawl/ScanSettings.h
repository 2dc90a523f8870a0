#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace crawl {

// The settings of the page scan as it reads them, and what their texts mean.

// The extension list split at every single blank, in written order: two
// blanks in a row, or one at either end, give an empty entry.
QStringList ExtensionList(const QString& ext);

// `CONF` `TIMEOUT` as the bound of a wait for a page load, in milliseconds:
// a whole number of seconds from 1 to 32767; any other text counts as 10.
std::uint32_t LoadBoundMs(const QString& timeout);

// A page's `TIMEOUT` as the scan hands it to the dispatcher: the decimal text
// of the 16-bit whole number it holds; any other text gives "10".
QString PageTimeOutText(const QString& timeout);

// A page's `SCRIPT`: "1" runs the page's scripts when it and its sub-pages
// are loaded; any other text does not.
bool RunsScripts(const QString& script);

}  // namespace crawl
