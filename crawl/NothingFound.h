#pragma once

#include <QString>
#include <QStringList>

#include "crawl/ScanSettings.h"
#include "platform/html/HtmlDocument.h"

namespace crawl {

// What the activity log says of a page in which the scan, reading it as
// `layout`, found no link to a file at all: that it found none, and what
// each other way of reading the page would find there.
// `pageAddresses` are the address scanned and the one the page ended at.
QString NothingFoundText(const QString& pageName, PageLayout layout,
                         const platform::HtmlDocument& page, const QStringList& pageAddresses,
                         const QStringList& extensions);

}  // namespace crawl
