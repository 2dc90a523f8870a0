#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/html/HtmlDocument.h"

namespace crawl {

// The tests the page scan's link extraction makes on a page's anchors.

// A gallery has a thumbnail whose markup names an extension and whose target
// is that extension followed by ".htm".
bool IsGallery(const platform::AnchorList& anchors, const QStringList& extensions);

// How many such thumbnails the anchors hold.
qsizetype SubPageThumbnailCount(const platform::AnchorList& anchors, const QStringList& extensions);

// The targets a page without a gallery links to directly, of its anchors'
// targets `hrefs` (platform::HtmlDocument::Hrefs), in document order: each
// target that is a file of a configured kind (IsFileLink), once.
QStringList DirectLinkTargets(const QStringList& hrefs, const QStringList& extensions);

}  // namespace crawl
