// The images of a page, read from what the parser collected of them.
#include <QUrl>

#include "platform/html/DocumentContent.h"
#include "platform/html/HtmlDocument.h"
#include "platform/html/SourceSet.h"
#include "platform/html/TargetAddress.h"

namespace platform {

namespace {

// Target can hand back a value as written when it forms no valid address, so the scheme may still
// be in capitals; hence the comparison ignores case.
bool IsDataAddress(const QString& address) {
    return address.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

// Collects each image's candidates in order: plain addresses first, then those of its source sets.
QList<ShownImage> ImagesOf(const html::DocumentContent& content) {
    const QUrl base(content.base);
    QList<ShownImage> images;
    images.reserve(qsizetype(content.images.size()));
    const auto add = [&base](ShownImage& image, std::string_view value, double width,
                             double density) {
        QString address = html::Target(base, value);
        if (!IsDataAddress(address)) {
            image.candidates.append({std::move(address), width, density});
        }
    };
    for (const html::ImageSource& source : content.images) {
        ShownImage image;
        for (const std::string& address : source.addresses) {
            // Zero for both marks a candidate without a descriptor, as SourceSetCandidate does.
            add(image, address, 0, 0);
        }
        for (const std::string& set : source.sourceSets) {
            for (const html::SourceSetCandidate& candidate : html::ParseSourceSet(set)) {
                add(image, candidate.address, candidate.width, candidate.density);
            }
        }
        // An image whose sources are all data: addresses, or that has none, ends up without
        // candidates and is left out.
        if (image.candidates.isEmpty()) {
            continue;
        }
        image.width = source.width;
        image.height = source.height;
        if (source.anchor != html::ImageSource::kNoAnchor) {
            // The anchor is an index into the hrefs of the same content, so both must come from
            // one parse.
            image.link = content.hrefs[qsizetype(source.anchor)];
        }
        image.anchorsBefore = qsizetype(source.anchorsBefore);
        images.append(std::move(image));
    }
    return images;
}

}  // namespace

QList<ShownImage> HtmlDocument::Images() const {
    // Here the images come from a fresh parse of the body's markup, and their anchor indexes then
    // refer to that parse's own hrefs.
    if (content_->imagesFromBody) {
        return ImagesOf(
            html::ReadDocument(BodyOuterHTML().toString(), address_, html::kMaxNesting));
    }
    return ImagesOf(*content_);
}

}  // namespace platform
