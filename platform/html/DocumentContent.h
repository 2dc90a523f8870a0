#pragma once

// What the page model reads from the parser's tree of a page. Internal to the
// page model: HtmlDocument::Parse reads every page with its nesting limited,
// and a test compares that with the parser's own reading of the page as
// written.

#include <QList>
#include <QString>
#include <optional>

#include "platform/html/HtmlDocument.h"

namespace platform::html {

// Deeper markup is flattened before parsing.
constexpr int kMaxNesting = 256;

struct DocumentContent {
    QString bodyOuterHTML;  // as HtmlDocument::BodyOuterHTML
    QList<Anchor> anchors;  // as HtmlDocument::Anchors
};

// Parses the page text `html` shown at `address` with its nesting limited to
// `maxNesting` (see LimitNesting), or without a limit as the parser reads it.
DocumentContent ReadDocument(const QString& html, const QString& address,
                             std::optional<int> maxNesting);

}  // namespace platform::html
