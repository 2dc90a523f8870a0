#include "platform/html/HtmlDocument.h"

#include <gumbo.h>

#include <QUrl>
#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/html/DocumentContent.h"
#include "platform/html/HtmlChars.h"
#include "platform/html/NestingLimit.h"
#include "platform/html/ParserArena.h"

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

// An attribute value as an address parser reads it: without surrounding
// blanks and controls, and without tabs and line breaks inside.
QUrl AddressOf(std::string_view value) {
    QString text = QString::fromUtf8(value.data(), qsizetype(value.size()));
    text.remove(QChar('\t')).remove(QChar('\n')).remove(QChar('\r'));
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20) {
        ++begin;
    }
    while (end > begin && text[end - 1].unicode() <= 0x20) {
        --end;
    }
    return QUrl(text.sliced(begin, end - begin));
}

QString Target(const QUrl& base, std::string_view href) {
    const QUrl target = base.resolved(AddressOf(href));
    return target.isValid() ? target.toString(QUrl::FullyEncoded)
                            : QString::fromUtf8(href.data(), qsizetype(href.size()));
}

// Where the body's markup is in the page, as HtmlDocument::BodyOuterHTML
// tells; nothing without a body element.
std::optional<std::pair<size_t, size_t>> BodySpan(const GumboNode* root) {
    const GumboNode* body = FindBody(root);
    if (!body) {
        return std::nullopt;
    }
    const GumboElement& element = body->v.element;
    const unsigned int count = element.children.length;
    if (HasOwnStartTag(body)) {
        const size_t end = element.original_end_tag.length > 0
                               ? element.end_pos.offset + element.original_end_tag.length
                               : SourceEnd(body);
        return std::pair{element.start_pos.offset, end};
    }
    if (count == 0) {
        return std::pair<size_t, size_t>{0, 0};
    }
    // Content moved out of a table comes before the table in the tree but
    // after its start in the page.
    size_t begin = SourceBegin(Child(element, 0));
    size_t end = 0;
    for (unsigned int i = 0; i < count; ++i) {
        begin = std::min(begin, SourceBegin(Child(element, i)));
        end = std::max(end, SourceEnd(Child(element, i)));
    }
    return std::pair{begin, end};
}

// An anchor as the tree gives it: its inner markup's place in the page, and
// its href value's place in a buffer of them.
struct AnchorSource {
    size_t begin;
    size_t end;
    size_t hrefAt;
    size_t hrefSize;
    bool hasHref;
};

// The anchors in document order, with their href values appended to `hrefs`,
// and the value of the first base element's href.
void CollectAnchors(const GumboNode* root, std::deque<AnchorSource>& anchors, std::string& hrefs,
                    std::optional<std::string>& baseHref) {
    // Walked with a stack of its own: pages may nest deeper than the call
    // stack allows.
    std::vector<const GumboNode*> pending{root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        // Text holds no elements, and template content is not part of the
        // document.
        if (node->type != GUMBO_NODE_ELEMENT) {
            continue;
        }
        const GumboElement& element = node->v.element;
        if (element.tag_namespace == GUMBO_NAMESPACE_HTML) {
            if (element.tag == GUMBO_TAG_A) {
                const auto [begin, end] = InnerSpan(node);
                const GumboAttribute* href = gumbo_get_attribute(&element.attributes, "href");
                const std::string_view value = href ? href->value : "";
                anchors.push_back({begin, end, hrefs.size(), value.size(), href != nullptr});
                hrefs += value;
            } else if (element.tag == GUMBO_TAG_BASE && !baseHref) {
                if (const GumboAttribute* href = gumbo_get_attribute(&element.attributes, "href")) {
                    baseHref = href->value;
                }
            }
        }
        for (unsigned int i = element.children.length; i-- > 0;) {
            pending.push_back(Child(element, i));
        }
    }
}

}  // namespace

namespace html {

DocumentContent ReadDocument(const QString& html, const QString& address,
                             std::optional<int> maxNesting) {
    DocumentContent document;
    const QByteArray source = html.toUtf8();
    // What is taken from the parser's tree, which is many times the page's
    // size, so that the tree is gone before the anchors' texts are made.
    std::optional<std::pair<size_t, size_t>> bodySpan;
    std::deque<AnchorSource> anchors;  // grows without copies
    std::string hrefs;
    std::optional<std::string> baseHref;
    {
        // Offsets into the parsed text are offsets into `source`.
        const QByteArray parsed = maxNesting ? LimitNesting(source, *maxNesting) : source;
        ParserArena arena;
        GumboOptions options = kGumboDefaultOptions;
        options.max_errors = 0;  // the errors are not read; recording them is costly
        arena.Serve(options);
        const GumboOutput* output =
            gumbo_parse_with_options(&options, parsed.constData(), size_t(parsed.size()));
        bodySpan = BodySpan(output->root);
        CollectAnchors(output->root, anchors, hrefs, baseHref);
    }

    const auto slice = [&source](size_t begin, size_t end) {
        return end > begin ? QString::fromUtf8(source.constData() + begin, qsizetype(end - begin))
                           : QString();
    };
    document.bodyOuterHTML = bodySpan ? slice(bodySpan->first, bodySpan->second) : html;

    const QUrl documentUrl(address);
    QUrl base = documentUrl;
    if (baseHref) {
        const QUrl resolved = documentUrl.resolved(AddressOf(*baseHref));
        if (resolved.isValid()) {
            base = resolved;
        }
    }
    document.anchors.reserve(qsizetype(anchors.size()));
    for (const AnchorSource& anchor : anchors) {
        QString target;
        if (anchor.hasHref) {
            target = Target(base, std::string_view(hrefs).substr(anchor.hrefAt, anchor.hrefSize));
        }
        document.anchors.append({slice(anchor.begin, anchor.end), std::move(target)});
    }
    return document;
}

}  // namespace html

HtmlDocument HtmlDocument::Parse(const QString& html, const QString& address) {
    HtmlDocument document;
    document.address_ = address;
    html::DocumentContent content = html::ReadDocument(html, address, html::kMaxNesting);
    document.bodyOuterHTML_ = std::move(content.bodyOuterHTML);
    document.anchors_ = std::move(content.anchors);
    return document;
}

HtmlDocument HtmlDocument::FromParts(QString address, QString bodyOuterHTML,
                                     QList<Anchor> anchors) {
    HtmlDocument document;
    document.address_ = std::move(address);
    document.bodyOuterHTML_ = std::move(bodyOuterHTML);
    document.anchors_ = std::move(anchors);
    return document;
}

HtmlDocument HtmlDocument::ErrorPage(const QString& address) {
    return Parse(QStringLiteral("<html><head><title>ページを表示できません</title></head>"
                                "<body><h1>ページを表示できません。</h1></body></html>"),
                 address);
}

}  // namespace platform
