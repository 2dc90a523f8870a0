#pragma once

#include <QList>
#include <QString>

namespace platform {

// An a element of a document: its markup between the start and end tag as
// the page wrote it, and its target as an absolute address ("" without href).
struct Anchor {
    QString innerHTML;
    QString href;
};

// A parsed snapshot of a page: what the page loader shows after a load.
class HtmlDocument {
  public:
    // The document's final address (after redirects).
    QString Address() const { return address_; }

    // The body element's markup as the page wrote it, from its start tag to
    // the end of its end tag; without a <body> tag in the page, the markup
    // the body holds; without a body element (a frameset), the whole page.
    QString BodyOuterHTML() const { return bodyOuterHTML_; }

    // The a elements in document order.
    const QList<Anchor>& Anchors() const { return anchors_; }

    // Parses the page text `html` shown at `address`; targets are resolved
    // against `address` and the page's first <base href>.
    static HtmlDocument Parse(const QString& html, const QString& address);

    // A document read elsewhere (by a browser engine), given as its parts.
    static HtmlDocument FromParts(QString address, QString bodyOuterHTML, QList<Anchor> anchors);

    // The document shown when a page could not be loaded.
    static HtmlDocument ErrorPage(const QString& address);

  private:
    QString address_;
    QString bodyOuterHTML_;
    QList<Anchor> anchors_;
};

}  // namespace platform
