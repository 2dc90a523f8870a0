#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <memory>

namespace platform {

namespace html {
struct DocumentContent;
}

// An a element of a document: its markup between the start and end tag as
// the page wrote it, and its target as an absolute address ("" without href).
// A view into its document's text, valid while a copy of the document or of
// its AnchorList lives.
class Anchor {
  public:
    const QString& Href() const;
    QStringView InnerHTML() const;

  private:
    friend class AnchorList;
    Anchor(const html::DocumentContent* content, qsizetype index)
        : content_(content), index_(index) {}
    const html::DocumentContent* content_;
    qsizetype index_;
};

// A document's anchors in document order.
class AnchorList {
  public:
    class Iterator {
      public:
        Anchor operator*() const { return Anchor(content_, index_); }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return index_ == other.index_; }

      private:
        friend class AnchorList;
        Iterator(const html::DocumentContent* content, qsizetype index)
            : content_(content), index_(index) {}
        const html::DocumentContent* content_;
        qsizetype index_;
    };

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    Anchor operator[](qsizetype index) const { return Anchor(content_.get(), index); }
    Iterator begin() const { return Iterator(content_.get(), 0); }
    Iterator end() const { return Iterator(content_.get(), size()); }

  private:
    friend class HtmlDocument;
    explicit AnchorList(std::shared_ptr<const html::DocumentContent> content)
        : content_(std::move(content)) {}
    std::shared_ptr<const html::DocumentContent> content_;
};

// An anchor given by its parts, for a document read elsewhere.
struct AnchorParts {
    QString innerHTML;
    QString href;
};

// An address an image can be shown from, with what its srcset said of it:
// the width it has ("800w") or the pixel density it is for ("2x"), 0 when
// not said.
struct ImageCandidate {
    QString address;  // absolute
    double width = 0;
    double density = 0;
};

// An image a page shows: an <img>, or a <picture> with its <source>s and
// <img>.
struct ShownImage {
    // Its addresses, absolute: of src and srcset, or of the lazy-loading
    // attributes data-src, data-original, data-lazy-src and data-srcset
    // where an element has them (its src is then a placeholder); of a
    // <picture>'s elements too. The whole addresses come first, then those of
    // the srcsets, each in document order. No data: address.
    QList<ImageCandidate> candidates;
    // Its width and height attributes in pixels; 0 when missing or not in
    // pixels.
    int width = 0;
    int height = 0;
    // The target of the anchor it is in; empty when it is in none.
    QString link;
    // How many of the document's anchors begin before it (the one it is in
    // too), which places it among them in document order.
    qsizetype anchorsBefore = 0;
};

// A parsed snapshot of a page: what the page loader shows after a load.
// Copies share the page's text.
class HtmlDocument {
  public:
    HtmlDocument();

    // The document's final address (after redirects).
    QString Address() const { return address_; }

    // The body element's markup as the page wrote it, from its start tag to
    // the end of its end tag; without a <body> tag in the page, the markup
    // the body holds; without a body element (a frameset), the whole page.
    // A view into the document's text.
    QStringView BodyOuterHTML() const;

    AnchorList Anchors() const { return AnchorList(content_); }
    // The anchors' targets in document order, shared with the document, so
    // that they can outlive the rest of it.
    QList<QString> Hrefs() const;

    // The images the page shows, in document order; for a document read
    // elsewhere, as its body markup shows them.
    QList<ShownImage> Images() const;

    // Parses the page text `html` shown at `address`; targets are resolved
    // against `address` and the page's first <base href>. The document keeps
    // `html` as its text.
    static HtmlDocument Parse(const QString& html, const QString& address);

    // A document read elsewhere (by a browser engine), given as its parts.
    static HtmlDocument FromParts(QString address, const QString& bodyOuterHTML,
                                  const QList<AnchorParts>& anchors);

    // The document shown when a page could not be loaded.
    static HtmlDocument ErrorPage(const QString& address);

  private:
    QString address_;
    std::shared_ptr<const html::DocumentContent> content_;
};

}  // namespace platform
