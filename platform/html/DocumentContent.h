#pragma once

// What the page model reads from the parser's tree of a page. Internal to the
// page model: HtmlDocument::Parse reads every page with its nesting limited,
// and a test compares that with the parser's own reading of the page as
// written.

#include <QList>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::html {

// Deeper markup is flattened before parsing.
constexpr int kMaxNesting = 256;

// A part of DocumentContent::text. The page loader reads pages of at most
// 32 MiB, so 32 bits hold every place.
struct Span {
    std::uint32_t begin = 0;
    std::uint32_t length = 0;
};

// An image the page shows (see HtmlDocument::Images) as the page wrote it: the
// attribute values it is shown from, with the places of their kinds.
struct ImageSource {
    static constexpr std::uint32_t kNoAnchor = UINT32_MAX;

    std::vector<std::string> addresses;   // src, or the lazy-loading ones
    std::vector<std::string> sourceSets;  // srcset, or data-srcset
    int width = 0;                        // declared, 0 when not
    int height = 0;
    std::uint32_t anchor = kNoAnchor;  // the anchor it is in
    std::uint32_t anchorsBefore = 0;   // the anchors that begin before it
};

// A document as HtmlDocument holds it: the page's text once, and its body and
// anchors as parts of it.
struct DocumentContent {
    QString text;
    Span body;                 // as HtmlDocument::BodyOuterHTML
    std::vector<Span> inners;  // the anchors' inner markup, in document order
    QList<QString> hrefs;      // their targets
    std::vector<ImageSource> images;
    // What the targets are resolved against: the address, or the page's
    // <base href>.
    QString base;
    // A document given by its parts has no images of its own: they are read
    // from its body markup when asked for.
    bool imagesFromBody = false;
    // How many pieces the parser read the page in (see ReadDocument).
    int pieces = 1;

    QStringView Part(Span span) const { return QStringView(text).sliced(span.begin, span.length); }
};

// Which pages the parser reads piece by piece, so that its tree of one piece
// at a time is in memory instead of that of the whole page (many times the
// page's size): pages above `above` bytes (as UTF-8), in pieces of about
// `pieceBytes`.
struct Pieces {
    qsizetype above = 4 << 20;
    qsizetype pieceBytes = 1 << 20;
};

// Parses the page text `html` shown at `address` with its nesting limited to
// `maxNesting` (see LimitNesting), or without a limit as the parser reads it
// (then in one piece).
DocumentContent ReadDocument(const QString& html, const QString& address,
                             std::optional<int> maxNesting, Pieces pieces = {});

}  // namespace platform::html
