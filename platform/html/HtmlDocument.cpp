#include "platform/html/HtmlDocument.h"

#include <gumbo.h>
#include <strings.h>

#include <QByteArrayView>
#include <QUrl>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/html/DocumentContent.h"
#include "platform/html/HtmlChars.h"
#include "platform/html/NestingLimit.h"
#include "platform/html/ParserArena.h"
#include "platform/html/TargetAddress.h"

namespace platform {

namespace {

using html::IsAlpha;

const GumboNode* Child(const GumboElement& element, unsigned int index) {
    return static_cast<const GumboNode*>(element.children.data[index]);
}

bool IsElement(const GumboNode* node) {
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// Whether the element's start tag in the page is its own: elements the
// parser inserted, or cloned when it mended misnested tags, have none.
bool HasOwnStartTag(const GumboNode* node) {
    constexpr unsigned int kCloned =
        GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED;
    return node->v.element.original_tag.length > 0 && (node->parse_flags & kCloned) == 0;
}

// Where the node's source begins; for an element without a start tag of its
// own, where its first descendant's source begins.
size_t SourceBegin(const GumboNode* node) {
    while (IsElement(node)) {
        const GumboElement& element = node->v.element;
        if (HasOwnStartTag(node) || element.children.length == 0) {
            return element.start_pos.offset;
        }
        node = Child(element, 0);
    }
    return node->v.text.start_pos.offset;
}

bool InRawText(const GumboNode* node) {
    if (!node->parent || node->parent->type != GUMBO_NODE_ELEMENT) {
        return false;
    }
    switch (node->parent->v.element.tag) {
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_PLAINTEXT:
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_XMP:
            return true;
        default:
            return false;
    }
}

// Where a text, comment or similar node's source ends. The parser's text
// runs on over tags that it drops (a stray </html> before the end of the
// page); outside raw-text elements a tag never belongs to the text.
size_t LeafEnd(const GumboNode* node) {
    const GumboText& text = node->v.text;
    size_t length = text.original_text.length;
    if ((node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) &&
        !InRawText(node)) {
        const char* data = text.original_text.data;
        for (size_t i = 0; i + 1 < length; ++i) {
            const char next = data[i + 1];
            if (data[i] == '<' && (IsAlpha(next) || next == '/' || next == '!' || next == '?')) {
                length = i;
                break;
            }
        }
    }
    return text.start_pos.offset + length;
}

// Where the node's source ends: after its end tag, or for an element closed
// implicitly, after its last descendant's source.
size_t SourceEnd(const GumboNode* node) {
    size_t end = 0;
    while (IsElement(node)) {
        const GumboElement& element = node->v.element;
        if (element.original_end_tag.length > 0) {
            end = std::max(end, element.end_pos.offset + element.original_end_tag.length);
        }
        if (HasOwnStartTag(node)) {
            end = std::max(end, element.start_pos.offset + element.original_tag.length);
        }
        if (element.children.length == 0) {
            return end;
        }
        node = Child(element, element.children.length - 1);
    }
    return std::max(end, LeafEnd(node));
}

// The source of the element's content as written.
std::pair<size_t, size_t> InnerSpan(const GumboNode* node) {
    const GumboElement& element = node->v.element;
    const size_t count = element.children.length;
    size_t begin = element.start_pos.offset;
    if (HasOwnStartTag(node)) {
        begin += element.original_tag.length;
    } else if (count > 0) {
        begin = SourceBegin(Child(element, 0));
    }
    size_t end = begin;
    if (element.original_end_tag.length > 0) {
        end = element.end_pos.offset;
    } else if (count > 0) {
        end = SourceEnd(Child(element, unsigned(count - 1)));
    }
    return {begin, std::max(begin, end)};
}

const GumboNode* FindBody(const GumboNode* root) {
    const GumboElement& html = root->v.element;
    for (unsigned int i = 0; i < html.children.length; ++i) {
        const GumboNode* child = Child(html, i);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY) {
            return child;
        }
    }
    return nullptr;
}

// Where the body element's markup is in what the parser read, and what of it
// each piece gives, in places of the whole page.
struct BodyParts {
    bool found = false;  // a body element (without one, a frameset)
    bool ownStartTag = false;
    size_t begin = 0;        // of its start tag
    size_t startTagEnd = 0;  // after it
    std::optional<size_t> endTagEnd;
    // Of its children.
    bool hasChildren = false;
    size_t childrenBegin = SIZE_MAX;
    size_t childrenEnd = 0;
    size_t lastChildEnd = 0;
};

// Where the body's markup is in the page, as HtmlDocument::BodyOuterHTML
// tells; nothing without a body element.
std::optional<std::pair<size_t, size_t>> BodySpan(const BodyParts& body) {
    if (!body.found) {
        return std::nullopt;
    }
    if (body.ownStartTag) {
        return std::pair{body.begin, body.endTagEnd ? *body.endTagEnd
                                     : body.hasChildren
                                         ? std::max(body.startTagEnd, body.lastChildEnd)
                                         : body.startTagEnd};
    }
    if (!body.hasChildren) {
        return std::pair<size_t, size_t>{0, 0};
    }
    // Content moved out of a table comes before the table in the tree but
    // after its start in the page.
    return std::pair{body.childrenBegin, body.childrenEnd};
}

// An anchor as the tree gives it: its inner markup's place in the page, and
// its href value's place in a buffer of them.
struct AnchorSource {
    std::uint32_t begin;
    std::uint32_t end;
    std::uint32_t hrefAt;
    std::uint32_t hrefSize;  // kNoHref without an href
};
constexpr std::uint32_t kNoHref = UINT32_MAX;

// What is taken from the parser's trees, which are many times the page's
// size, so that each tree is gone before the next piece is read.
struct Collected {
    BodyParts body;
    std::deque<AnchorSource> anchors;  // grows without copies
    std::vector<html::ImageSource> images;
    std::string hrefs;
    std::optional<std::string> baseHref;
};

// Reads the tree of one piece of the page, whose text the parser read at
// `at` in the page, behind `prefix` bytes of its own.
class PieceReader {
  public:
    PieceReader(Collected& out, size_t prefix, size_t at, bool first)
        : out_(out), prefix_(prefix), at_(at), first_(first) {}

    void Read(const GumboNode* root) {
        ReadBody(root);
        CollectAnchors(root);
    }

  private:
    // An offset in the piece's own prefix (the source end of an element the
    // parser inserted empty is 0) is the start of the piece.
    size_t Place(size_t offset) const { return offset < prefix_ ? at_ : offset - prefix_ + at_; }

    void ReadBody(const GumboNode* root) {
        const GumboNode* node = FindBody(root);
        if (!node) {
            return;
        }
        BodyParts& body = out_.body;
        const GumboElement& element = node->v.element;
        if (first_) {
            // Later pieces have a start tag of their own.
            body.found = true;
            body.ownStartTag = HasOwnStartTag(node);
            body.begin = Place(element.start_pos.offset);
            body.startTagEnd = body.begin + element.original_tag.length;
        }
        if (element.original_end_tag.length > 0) {
            body.endTagEnd = Place(element.end_pos.offset) + element.original_end_tag.length;
        }
        const unsigned int count = element.children.length;
        if (count == 0) {
            return;
        }
        body.hasChildren = true;
        for (unsigned int i = 0; i < count; ++i) {
            body.childrenBegin =
                std::min(body.childrenBegin, Place(SourceBegin(Child(element, i))));
            body.childrenEnd = std::max(body.childrenEnd, Place(SourceEnd(Child(element, i))));
        }
        body.lastChildEnd = Place(SourceEnd(Child(element, count - 1)));
    }

    // The anchors in document order, with their href values appended to
    // the buffer, and the value of the first base element's href.
    void CollectAnchors(const GumboNode* root) {
        // Walked with a stack of its own: pages may nest deeper than the call
        // stack allows.
        std::vector<const GumboNode*> pending{root};
        while (!pending.empty()) {
            const GumboNode* node = pending.back();
            pending.pop_back();
            // Text holds no elements, and template content is not part of
            // the document.
            if (node->type != GUMBO_NODE_ELEMENT) {
                continue;
            }
            const GumboElement& element = node->v.element;
            if (element.tag_namespace == GUMBO_NAMESPACE_HTML) {
                if (element.tag == GUMBO_TAG_A) {
                    const auto [begin, end] = InnerSpan(node);
                    const GumboAttribute* href = gumbo_get_attribute(&element.attributes, "href");
                    const std::string_view value = href ? href->value : "";
                    lastAnchor_ = node;
                    out_.anchors.push_back({std::uint32_t(Place(begin)), std::uint32_t(Place(end)),
                                            std::uint32_t(out_.hrefs.size()),
                                            href ? std::uint32_t(value.size()) : kNoHref});
                    out_.hrefs += value;
                } else if (element.tag == GUMBO_TAG_BASE && !out_.baseHref) {
                    if (const GumboAttribute* href =
                            gumbo_get_attribute(&element.attributes, "href")) {
                        out_.baseHref = href->value;
                    }
                } else if (element.tag == GUMBO_TAG_IMG || element.tag == GUMBO_TAG_SOURCE) {
                    CollectImage(node);
                } else if (element.tag == GUMBO_TAG_UNKNOWN && IsPicture(element)) {
                    picture_ = node;
                    pictureImage_ = NewImage(node);
                }
            }
            for (unsigned int i = element.children.length; i-- > 0;) {
                pending.push_back(Child(element, i));
            }
        }
    }

    static bool IsPicture(const GumboElement& element) {
        GumboStringPiece name = element.original_tag;
        gumbo_tag_from_original_text(&name);
        return name.length == 7 && strncasecmp(name.data, "picture", 7) == 0;
    }

    // An <img>, or a <source> of a <picture>, whose image joins the
    // picture's; a <source> of a video or a sound is none.
    void CollectImage(const GumboNode* node) {
        const GumboElement& element = node->v.element;
        const bool inPicture = picture_ && node->parent == picture_;
        if (element.tag == GUMBO_TAG_SOURCE && !inPicture) {
            return;
        }
        html::ImageSource& image = out_.images[inPicture ? pictureImage_ : NewImage(node)];
        const auto value = [&element](const char* name) -> std::string_view {
            const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
            return attribute ? attribute->value : "";
        };
        // A lazily loaded image shows a placeholder in src until a script
        // puts the address of one of these in its place.
        bool lazy = false;
        for (const char* name : {"data-src", "data-original", "data-lazy-src"}) {
            if (const std::string_view address = value(name); !address.empty()) {
                image.addresses.emplace_back(address);
                lazy = true;
            }
        }
        if (const std::string_view set = value("data-srcset"); !set.empty()) {
            image.sourceSets.emplace_back(set);
            lazy = true;
        }
        if (!lazy) {
            if (const std::string_view src = value("src");
                !src.empty() && element.tag == GUMBO_TAG_IMG) {
                image.addresses.emplace_back(src);
            }
            if (const std::string_view set = value("srcset"); !set.empty()) {
                image.sourceSets.emplace_back(set);
            }
        }
        if (element.tag == GUMBO_TAG_IMG) {
            image.width = DeclaredLength(value("width"));
            image.height = DeclaredLength(value("height"));
        }
    }

    // Makes the image of an <img> or <picture>, in the anchor it is in.
    size_t NewImage(const GumboNode* node) {
        html::ImageSource image;
        image.anchorsBefore = std::uint32_t(out_.anchors.size());
        for (const GumboNode* up = node->parent; up && up->type == GUMBO_NODE_ELEMENT;
             up = up->parent) {
            if (up->v.element.tag == GUMBO_TAG_A &&
                up->v.element.tag_namespace == GUMBO_NAMESPACE_HTML) {
                // Anchors do not nest; one that did is not told apart.
                if (up == lastAnchor_) {
                    image.anchor = std::uint32_t(out_.anchors.size() - 1);
                }
                break;
            }
        }
        out_.images.push_back(std::move(image));
        return out_.images.size() - 1;
    }

    // A width or height attribute in pixels: its leading digits; none, or a
    // percentage, is 0.
    static int DeclaredLength(std::string_view value) {
        while (!value.empty() && html::IsSpace(value.front())) {
            value.remove_prefix(1);
        }
        int length = 0;
        size_t i = 0;
        for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
            length = std::min(length * 10 + (value[i] - '0'), 1 << 20);
        }
        return i < value.size() && value[i] == '%' ? 0 : length;
    }

    Collected& out_;
    const size_t prefix_;
    const size_t at_;
    const bool first_;
    const GumboNode* lastAnchor_ = nullptr;
    const GumboNode* picture_ = nullptr;
    size_t pictureImage_ = 0;
};

void ReadPiece(QByteArrayView text, Collected& out, size_t prefix, size_t at, bool first) {
    html::ParserArena arena;
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;  // the errors are not read; recording them is costly
    arena.Serve(options);
    const GumboOutput* output =
        gumbo_parse_with_options(&options, text.constData(), size_t(text.size()));
    PieceReader(out, prefix, at, first).Read(output->root);
}

// Places in a UTF-8 text as places in the same text in UTF-16.
class Utf16Places {
  public:
    explicit Utf16Places(QByteArrayView utf8) : utf8_(utf8) {
        std::uint32_t units = 0;
        marks_.reserve(size_t(utf8.size()) / kStride + 1);
        for (qsizetype i = 0; i <= utf8.size(); ++i) {
            if (size_t(i) % kStride == 0) {
                marks_.push_back(units);
            }
            if (i < utf8.size()) {
                units += Units(utf8[i]);
            }
        }
    }

    // `place` is at most the text's size.
    std::uint32_t operator()(size_t place) const {
        const size_t mark = place / kStride;
        return marks_[mark] + Count(mark * kStride, place);
    }

  private:
    // The UTF-16 units of the character a byte begins: a four-byte one is a
    // surrogate pair; continuation bytes add none.
    static std::uint32_t Units(char byte) {
        const auto b = static_cast<unsigned char>(byte);
        return (b & 0xC0) == 0x80 ? 0 : b >= 0xF0 ? 2 : 1;
    }
    std::uint32_t Count(size_t from, size_t to) const {
        std::uint32_t units = 0;
        for (size_t i = from; i < to; ++i) {
            units += Units(utf8_[qsizetype(i)]);
        }
        return units;
    }

    static constexpr size_t kStride = 64;
    QByteArrayView utf8_;
    std::vector<std::uint32_t> marks_;
};

bool HasLoneSurrogate(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
        } else if (text[i].isSurrogate()) {
            return true;
        }
    }
    return false;
}

const std::shared_ptr<const html::DocumentContent>& EmptyContent() {
    static const auto empty = std::make_shared<const html::DocumentContent>();
    return empty;
}

}  // namespace

namespace html {

DocumentContent ReadDocument(const QString& html, const QString& address,
                             std::optional<int> maxNesting, Pieces pieces) {
    DocumentContent document;
    QByteArray source = html.toUtf8();
    Collected collected;
    {
        // Offsets into the parsed text are offsets into `source`.
        const bool split = maxNesting && source.size() > pieces.above;
        LimitedPage page =
            maxNesting ? LimitNestingInPieces(source, *maxNesting, split ? pieces.pieceBytes : 0)
                       : LimitedPage{source, {}, {}};
        const QByteArrayView parsed(page.limited);
        const qsizetype firstEnd = page.splits.empty() ? parsed.size() : page.splits.front();
        ReadPiece(parsed.first(firstEnd), collected, 0, 0, true);
        const QByteArray prefix = page.doctype + "<body>";
        QByteArray piece;
        for (size_t i = 0; i < page.splits.size(); ++i) {
            const qsizetype at = page.splits[i];
            const qsizetype end = i + 1 < page.splits.size() ? page.splits[i + 1] : parsed.size();
            piece = prefix;
            piece += parsed.sliced(at, end - at);
            ReadPiece(piece, collected, size_t(prefix.size()), size_t(at), false);
        }
        document.pieces = int(page.splits.size()) + 1;
    }

    // Broken UTF-16 reads as the replacement characters the parser read.
    document.text = HasLoneSurrogate(html) ? QString::fromUtf8(source) : html;
    std::optional<Utf16Places> places;
    if (source.size() != document.text.size()) {
        places.emplace(source);
    }
    const auto span = [&places](size_t begin, size_t end) {
        if (end <= begin) {
            return Span{};
        }
        const std::uint32_t from = places ? (*places)(begin) : std::uint32_t(begin);
        const std::uint32_t to = places ? (*places)(end) : std::uint32_t(end);
        return Span{from, to - from};
    };
    const auto body = BodySpan(collected.body);
    document.body =
        body ? span(body->first, body->second) : Span{0, std::uint32_t(document.text.size())};

    const QUrl documentUrl(address);
    QUrl base = documentUrl;
    if (collected.baseHref) {
        const QUrl resolved = documentUrl.resolved(html::AddressOf(*collected.baseHref));
        if (resolved.isValid()) {
            base = resolved;
        }
    }
    document.base = base.toString(QUrl::FullyEncoded);
    document.images = std::move(collected.images);
    document.inners.reserve(collected.anchors.size());
    for (const AnchorSource& anchor : collected.anchors) {
        document.inners.push_back(span(anchor.begin, anchor.end));
    }
    // The page's bytes are not needed for the targets, the largest part.
    places.reset();
    source = QByteArray();
    document.hrefs.reserve(qsizetype(collected.anchors.size()));
    while (!collected.anchors.empty()) {
        const AnchorSource& anchor = collected.anchors.front();
        QString target;
        if (anchor.hrefSize != kNoHref) {
            target = html::Target(
                base, std::string_view(collected.hrefs).substr(anchor.hrefAt, anchor.hrefSize));
            target.squeeze();
        }
        document.hrefs.append(std::move(target));
        collected.anchors.pop_front();
    }
    return document;
}

}  // namespace html

const QString& Anchor::Href() const {
    return content_->hrefs[index_];
}

QStringView Anchor::InnerHTML() const {
    return content_->Part(content_->inners[size_t(index_)]);
}

QList<QString> HtmlDocument::Hrefs() const {
    return content_->hrefs;
}

qsizetype AnchorList::size() const {
    return content_->hrefs.size();
}

HtmlDocument::HtmlDocument() : content_(EmptyContent()) {}

QStringView HtmlDocument::BodyOuterHTML() const {
    return content_->Part(content_->body);
}

HtmlDocument HtmlDocument::Parse(const QString& html, const QString& address) {
    HtmlDocument document;
    document.address_ = address;
    document.content_ = std::make_shared<const html::DocumentContent>(
        html::ReadDocument(html, address, html::kMaxNesting));
    return document;
}

HtmlDocument HtmlDocument::FromParts(QString address, const QString& bodyOuterHTML,
                                     const QList<AnchorParts>& anchors) {
    html::DocumentContent content;
    qsizetype size = bodyOuterHTML.size();
    for (const AnchorParts& anchor : anchors) {
        size += anchor.innerHTML.size();
    }
    content.text.reserve(size);
    const auto append = [&content](const QString& part) {
        const html::Span span{std::uint32_t(content.text.size()), std::uint32_t(part.size())};
        content.text += part;
        return span;
    };
    content.body = append(bodyOuterHTML);
    content.imagesFromBody = true;
    content.inners.reserve(size_t(anchors.size()));
    content.hrefs.reserve(anchors.size());
    for (const AnchorParts& anchor : anchors) {
        content.inners.push_back(append(anchor.innerHTML));
        content.hrefs.append(anchor.href);
    }
    HtmlDocument document;
    document.address_ = std::move(address);
    document.content_ = std::make_shared<const html::DocumentContent>(std::move(content));
    return document;
}

HtmlDocument HtmlDocument::ErrorPage(const QString& address) {
    return Parse(QStringLiteral("<html><head><title>ページを表示できません</title></head>"
                                "<body><h1>ページを表示できません。</h1></body></html>"),
                 address);
}

}  // namespace platform
