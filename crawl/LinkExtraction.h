#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <vector>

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

// One step of the walk of a gallery's anchors: a file it links straight to,
// or a sub-page to load for the file linked there by an anchor of the same
// inner markup.
struct GalleryStep {
    QString address;
    bool subPage = false;
    QString innerHTML;  // of a sub-page's thumbnail
};

// The steps of a gallery's walk, in document order: each anchor whose markup
// names an extension, once, however many it names; a target that ends in
// "htm" is a sub-page; targets with a "?" are left out.
std::vector<GalleryStep> GallerySteps(const platform::AnchorList& anchors,
                                      const QStringList& extensions);

}  // namespace crawl
