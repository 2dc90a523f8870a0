/*
 * Chooses file addresses from the anchors and images of a page already parsed, keeping no state
 * between calls. For a gallery, GalleryThumbnails runs first and records what the gallery shows
 * and links to. FileBehindThumbnail then takes that record with each page behind a thumbnail, to
 * tell the page's own file from what it shares with the gallery. Pages are compared by
 * WithoutFragment, so a page key must be made the same way.
 */
#include "crawl/PageLayouts.h"

#include <optional>
#include <tuple>

#include "platform/browser/PageAddress.h"

namespace crawl {

bool IsFileLink(const QString& address, const QStringList& extensions) {
    // The match is case-sensitive and needs no dot: "x.jpeg" leaves "jpeg", which contains "jpe"
    // too, while "x.jpg?a=1" leaves "?a=1" and fails for "jpg". An extension longer than four
    // characters can never match.
    const QString tail = address.right(4);
    for (const QString& extension : extensions) {
        if (tail.contains(extension)) {
            return true;
        }
    }
    return false;
}

QString LargestVariant(const platform::ShownImage& image, const QStringList& extensions) {
    const platform::ImageCandidate* widest = nullptr;
    const platform::ImageCandidate* densest = nullptr;
    const auto density = [](const platform::ImageCandidate& c) {
        return c.density > 0 ? c.density : 1.0;
    };
    for (const platform::ImageCandidate& candidate : image.candidates) {
        if (!IsFileLink(candidate.address, extensions)) {
            continue;
        }
        if (candidate.width > 0) {
            // Strictly greater, so the first of equal widths stays. The pointers refer into the
            // image's own candidates.
            if (!widest || candidate.width > widest->width) {
                widest = &candidate;
            }
        } else if (!densest || density(candidate) > density(*densest)) {
            densest = &candidate;
        }
    }
    // Widths and densities do not compare: a srcset gives one or the other,
    // and its widths describe the image better than the src beside them.
    const platform::ImageCandidate* largest = widest ? widest : densest;
    return largest ? largest->address : QString();
}

QStringList ShownImageTargets(const QStringList& hrefs, const QList<platform::ShownImage>& images,
                              const QStringList& extensions) {
    QStringList targets;
    QSet<QString> taken;
    const auto take = [&](const QString& address) {
        if (!address.isEmpty() && !taken.contains(address)) {
            taken.insert(address);
            targets.append(address);
        }
    };
    qsizetype image = 0;
    // Merges two lists, so the images must come in ascending anchorsBefore. The loop runs one past
    // the last anchor to reach the images after it: with two anchors, an image with anchorsBefore
    // 2 is taken in the third round.
    for (qsizetype anchor = 0; anchor <= hrefs.size(); ++anchor) {
        // The images between the anchor before and this one.
        for (; image < images.size() && images[image].anchorsBefore <= anchor; ++image) {
            const platform::ShownImage& shown = images[image];
            // The anchor around such an image yields the same address from `hrefs`; `taken` keeps
            // it to one.
            take(!shown.link.isEmpty() && IsFileLink(shown.link, extensions)
                     ? shown.link
                     : LargestVariant(shown, extensions));
        }
        if (anchor < hrefs.size() && IsFileLink(hrefs[anchor], extensions)) {
            take(hrefs[anchor]);
        }
    }
    return targets;
}

QString WithoutFragment(const QString& address) {
    const qsizetype hash = address.indexOf(QChar('#'));
    return hash < 0 ? address : address.left(hash);
}

Thumbnails GalleryThumbnails(const QStringList& hrefs, const QList<platform::ShownImage>& images,
                             const QStringList& galleryAddresses, const QStringList& extensions) {
    Thumbnails thumbnails;
    // Filled before the images are read, as the test for leadsToPage below depends on it.
    for (const QString& address : galleryAddresses) {
        thumbnails.index.insert(WithoutFragment(address));
    }
    for (const QString& href : hrefs) {
        if (!href.isEmpty() && IsFileLink(href, extensions)) {
            thumbnails.files.insert(href);
        }
    }
    QSet<QString> files;
    for (const platform::ShownImage& image : images) {
        const QString page = WithoutFragment(image.link);
        const bool leadsToFile = !image.link.isEmpty() && IsFileLink(image.link, extensions);
        const bool leadsToPage =
            !leadsToFile && platform::IsPageAddress(image.link) && !thumbnails.index.contains(page);
        for (const platform::ImageCandidate& candidate : image.candidates) {
            // The lookup itself enters the address, with an empty page if the image leads to none;
            // FileBehindThumbnail relies on this to recognise every gallery image. The first page
            // found for an address stays.
            QString& leadsTo = thumbnails.imagePages[candidate.address];
            if (leadsToPage && leadsTo.isEmpty()) {
                leadsTo = page;
            }
        }
        if (leadsToPage && !thumbnails.pages.contains(page)) {
            thumbnails.pages.insert(page);
            // Keeps the link with its fragment, though duplicates are judged without it: "a.htm#1"
            // and "a.htm#2" give one target, the first.
            thumbnails.targets.append({image.link, true});
        } else if (leadsToFile && !files.contains(image.link)) {
            files.insert(image.link);
            thumbnails.targets.append({image.link, false});
        }
    }
    return thumbnails;
}

QString FileBehindThumbnail(const platform::HtmlDocument& page, const QString& pageKey,
                            const Thumbnails& thumbnails, const QStringList& extensions) {
    const QList<platform::ShownImage> images = page.Images();
    // False for an address the gallery does not show, one that leads to no page, and this page's
    // own thumbnail.
    const auto thumbnailOfAnotherPage = [&](const QString& address) {
        const auto leadsTo = thumbnails.imagePages.constFind(address);
        return leadsTo != thumbnails.imagePages.constEnd() && !leadsTo->isEmpty() &&
               *leadsTo != pageKey;
    };
    // The targets of the anchors that show another page's thumbnail.
    QSet<QString> showingAnotherThumbnail;
    for (const platform::ShownImage& image : images) {
        for (const platform::ImageCandidate& candidate : image.candidates) {
            if (!image.link.isEmpty() && thumbnailOfAnotherPage(candidate.address)) {
                showingAnotherThumbnail.insert(image.link);
            }
        }
    }
    // A linked file goes before any shown image, whatever the image's size.
    for (const QString& href : page.Hrefs()) {
        if (!href.isEmpty() && IsFileLink(href, extensions) && !thumbnails.files.contains(href) &&
            !thumbnailOfAnotherPage(href) && !showingAnotherThumbnail.contains(href)) {
            return href;
        }
    }

    // The best image by (its own thumbnail last, declared area, outside
    // anchors to other pages of the gallery first), the first of equals.
    std::optional<std::tuple<bool, qint64, bool>> best;
    QString file;
    for (const platform::ShownImage& image : images) {
        const QString address = LargestVariant(image, extensions);
        if (address.isEmpty()) {
            continue;
        }
        const QString link = WithoutFragment(image.link);
        if (!image.link.isEmpty() && thumbnails.index.contains(link)) {
            continue;
        }
        const auto shownByGallery = thumbnails.imagePages.constFind(address);
        const bool ownThumbnail =
            shownByGallery != thumbnails.imagePages.constEnd() && *shownByGallery == pageKey;
        // An image the gallery shows without a page behind it has an empty entry, which differs
        // from the page key, so it is dropped here too.
        if (shownByGallery != thumbnails.imagePages.constEnd() && !ownThumbnail) {
            continue;
        }
        const bool inAnotherPagesAnchor =
            !image.link.isEmpty() && link != pageKey && thumbnails.pages.contains(link);
        // Widened before multiplying, so that large declared sizes do not overflow an int.
        const std::tuple rank{!ownThumbnail, qint64(image.width) * image.height,
                              !inAnotherPagesAnchor};
        if (!best || rank > *best) {
            best = rank;
            file = address;
        }
    }
    return file;
}

}  // namespace crawl
