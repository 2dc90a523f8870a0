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
