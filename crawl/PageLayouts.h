#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "platform/html/HtmlDocument.h"

namespace crawl {

// The ways of reading a page besides the automatic one of LinkExtraction.h:
// the images it shows, or the pages its thumbnails lead to.

// Whether `address` names a file of a configured kind: one of `extensions`
// in its last four characters, as the page's anchors are tested.
bool IsFileLink(const QString& address, const QStringList& extensions);

// The address of the image's largest candidate that is a file of a
// configured kind: by the width its srcset gives, else by pixel density (an
// address without one counts as 1x), the first of equals. Empty when none is.
QString LargestVariant(const platform::ShownImage& image, const QStringList& extensions);

// The files a page shows or links to, each once, in document order: the
// targets of its anchors that are files of a configured kind, and the largest
// variant of every image it shows — but for an image inside an anchor to
// such a file, the file. `hrefs` are its anchors' targets.
QStringList ShownImageTargets(const QStringList& hrefs, const QList<platform::ShownImage>& images,
                              const QStringList& extensions);

// An address without its fragment, as pages are told apart.
QString WithoutFragment(const QString& address);

// What a gallery's thumbnails lead to: the pages behind them and the files
// some lead to directly, and which page each thumbnail's image leads to.
struct Thumbnails {
    struct Target {
        QString address;
        bool page = false;  // a page to look into; else a file
    };
    QList<Target> targets;  // each once, in document order
    // Every address of every image the gallery shows, with the page its
    // thumbnail leads to (without its fragment); "" for an image that leads
    // to no page.
    QHash<QString, QString> imagePages;
    // The gallery itself, and the pages behind its thumbnails, without their
    // fragments.
    QSet<QString> index;
    QSet<QString> pages;
    // The files the gallery's anchors link to.
    QSet<QString> files;
};

// The thumbnails of a gallery shown at `galleryAddresses` (the address
// scanned and the one it ended at), of its anchors' targets `hrefs` and its
// images: every image inside an anchor whose target is a loadable page other
// than the gallery, or a file of a configured kind.
Thumbnails GalleryThumbnails(const QStringList& hrefs, const QList<platform::ShownImage>& images,
                             const QStringList& galleryAddresses, const QStringList& extensions);

// The file of the page `page` (`pageKey` without its fragment) behind one
// of the thumbnails: the first anchor to a file of a configured kind that
// shows no thumbnail of another page and that the gallery does not link to
// itself; else the largest image the page shows (by its declared width ×
// height, then one outside anchors to the gallery's other pages, then the
// first), of those the gallery does not show — a page's own thumbnail only
// when it shows nothing else — and never one inside an anchor to the
// gallery. Empty when it has none.
QString FileBehindThumbnail(const platform::HtmlDocument& page, const QString& pageKey,
                            const Thumbnails& thumbnails, const QStringList& extensions);

}  // namespace crawl
