#pragma once

// The nesting limit's model of the HTML parser's tree construction: the
// stack of open elements, the list of active formatting elements and the
// rules by which each tag of a page changes them. Internal to LimitNesting.

#include <gumbo.h>

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/html/MarkupTokens.h"

namespace platform::nesting {

using Tags = std::initializer_list<GumboTag>;

inline bool OneOf(GumboTag tag, Tags tags) {
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

bool IsFormatting(GumboTag tag);

bool IsHeading(GumboTag tag);

// Start tags that close an open paragraph and open a block; their end tags
// close the element of their name when it is in scope.
bool IsBlock(GumboTag tag);

bool IsTablePart(GumboTag tag);

// Start tags of elements that the parser opens and closes at once.
bool IsVoid(GumboTag tag);

// Start tags that belong in the head: they neither start the body nor stop
// a frameset from replacing it.
bool IsHeadTag(GumboTag tag);

// What the parser pops by itself before some elements ("implied end tags").
bool HasImpliedEnd(GumboTag tag);

// The parser's insertion mode, as the open elements give it.
enum class Mode {
    Body,
    Table,
    TableBody,
    Row,
    Cell,
    Caption,
    ColumnGroup,
    Select,
    SelectInTable,
    Template,
};

enum class Space { Html, Svg, MathMl };

// An element on the parser's stack of open elements.
struct Element {
    GumboTag tag;
    std::string name;  // as the page wrote it, in lower case
    Space space = Space::Html;
    std::uint32_t id = 0;
    bool selectInTable = false;
    // For a MathML annotation: its encoding makes its content HTML.
    bool htmlAnnotation = false;
    // For a template: the mode its content is read in, chosen by the first
    // start tag inside it.
    Mode templateMode = Mode::Template;
};

// An entry of the parser's list of active formatting elements.
struct Entry {
    GumboTag tag;  // GUMBO_TAG_LAST for a marker
    QByteArrayView attributes;
    std::uint32_t element = 0;  // its element on the stack; 0 when none is
    // Read flat: it stands for a renamed formatting element, which the parser
    // would list, reading the page as written, and is never reopened.
    bool renamed = false;
    bool IsMarker() const { return tag == GUMBO_TAG_LAST; }
};

// A tag of the page.
struct Tag {
    GumboTag tag;
    std::string name;
    qsizetype begin;            // its '<'
    qsizetype end;              // its '>'
    QByteArrayView attributes;  // from after the name to the '>'
    bool selfClosing;
    // Read flat: the formatting tag it was renamed from.
    GumboTag formatting = GUMBO_TAG_LAST;
    // The tag follows a "</>" that the tokenizer drops.
    bool afterDroppedEndTag = false;

    // The name by which the parser matches SVG and MathML elements to end
    // tags. It reads it from the tag's source, which then begins at the
    // dropped "</>", so that the tag matches no element and no end tag
    // matches the element: empty for such a tag.
    std::string MatchedName() const { return afterDroppedEndTag ? std::string() : name; }
};

// Foreign content breaks out into HTML at these start tags.
bool BreaksOutOfForeignContent(const Tag& t);

bool IsSpecial(const Element& e);

bool IsHtmlIntegrationPoint(const Element& e);

// The elements from which the parser takes its insertion mode when it judges
// it again, after closing a table, a select or a template. It goes by their
// names alone, so that a foreign element of such a name counts as well.
bool GivesMode(GumboTag tag);

// Of those, the ones whose mode the model follows, reading a page flat,
// when the parser takes it from a foreign element: theirs look for their own
// elements before they touch the stack.
bool GivesFollowedMode(GumboTag tag);

bool IsMathTextIntegrationPoint(const Element& e);

bool Is(const Element& e, GumboTag tag);

enum class Scope { Default, ListItem, Button, Table, Select };

// Whether `e` ends the search for an element "in scope".
bool Bounds(const Element& e, Scope scope);

// What the tokenizer reads after a start tag.
enum class After { Markup, RawText, ScriptText, PlainText };

// Reads a page tag by tag as the parser builds its tree, blanking what would
// nest too deep and, when reading flat, renaming formatting tags.
class Limiter {
  public:
    // `flat`: formatting elements other than the anchor are renamed.
    // `pieceBytes`: above 0, where the page may be cut into pieces of about
    // that many bytes is noted (see Splits).
    Limiter(const QByteArray& html, int maxDepth, bool flat, qsizetype pieceBytes = 0)
        : html_(html),
          lower_(html.toLower()),
          out_(html),
          maxDepth_(size_t(std::max(maxDepth, 1))),
          maxLiveEntries_(std::max<size_t>(8, maxDepth_ / 4)),
          maxClones_(256 * maxDepth_),
          flat_(flat),
          pieceBytes_(pieceBytes) {}

    // The limited page; nothing when the page must be read flat.
    std::optional<QByteArray> Run();

    // After Run: where pieces of the limited page begin, at least
    // `pieceBytes` apart, past the first. At each, the parser reading the
    // whole page is in its plainest state: in the body, with only the html
    // and body elements open, no formatting element listed, no form, the
    // tokenizer between tags; and the start tag there opens an element of
    // the body. So the parser reading a piece after the same document type
    // and a <body> builds the same elements as it builds of that part of the
    // whole page.
    const std::vector<qsizetype>& Splits() const { return splits_; }
    // The document type that sets the parser's mode, as the page wrote it;
    // empty without one.
    QByteArrayView Doctype() const { return doctype_; }

  private:
    // Tokens.
    void Text(qsizetype from, qsizetype to);
    After ReadTag(const Tag& t, bool endTag);
    After StartTag(const Tag& t);
    void EndTag(const Tag& t);

    // Start tags, by where they arrive.
    After FramesetStartTag(const Tag& t);
    After ForeignStartTag(const Tag& t);
    After HtmlStartTag(const Tag& t, Mode mode);
    std::optional<After> TableStartTag(const Tag& t, Mode mode);
    After SelectStartTag(const Tag& t, Mode mode);
    After BodyStartTag(const Tag& t, Mode mode);
    void AnchorStartTag(const Tag& t);
    void FormattingStartTag(const Tag& t);
    // Read flat: lists a renamed formatting element, as the parser reading
    // the page as written would list it, to judge its end tag by.
    void ListRenamed(GumboTag tag);

    // End tags.
    void ForeignEndTag(const Tag& t);
    void HtmlEndTag(const Tag& t, Mode mode);
    bool TableEndTag(const Tag& t, Mode mode);
    void SelectEndTag(const Tag& t, Mode mode);
    void BodyEndTag(const Tag& t);
    void FormattingEndTag(const Tag& t);
    void AnyOtherEndTag(GumboTag tag);

    // The parser's operations on its stack and its list.
    enum class Adoption { Done, TooComplex };
    Adoption AdoptionAgency(GumboTag tag);
    void Reconstruct();
    bool Push(const Tag& t, Space space = Space::Html, bool marker = false,
              bool selectInTable = false);
    bool PushImplied(GumboTag tag);
    void PopTo(size_t index);
    void PopTop() { PopTo(open_.size() - 1); }
    // Closes a cell, a caption, a template or an applet, marquee or object,
    // and with it the list's entries since the marker it put there. (Popping
    // such an element otherwise leaves its marker, as this parser does.)
    void CloseMarked(size_t index);
    void Erase(size_t index);
    void ClearBackTo(Tags tags);
    void CloseParagraph();
    void CloseListItems(Tags tags);
    void PopImpliedEnds(GumboTag except = GUMBO_TAG_LAST);
    void ClearToLastMarker();
    void Unlink(const Element& e);

    // Questions about them.
    Mode CurrentMode() const;
    bool InForeignContent(const Tag* t) const;
    std::optional<size_t> FindInScope(GumboTag tag, Scope scope) const;
    std::optional<size_t> FindHeadingInScope() const;
    std::optional<size_t> IndexOf(std::uint32_t id) const;
    std::optional<size_t> LastHtml(GumboTag tag) const;
    std::optional<size_t> LastEntryAfterMarker(GumboTag tag) const;
    size_t LiveEntries() const;
    bool TemplateOpen() const { return LastHtml(GUMBO_TAG_TEMPLATE).has_value(); }
    // The mode the parser takes when it judges it again, if it takes it from
    // a foreign element, and whether the model follows it there (it does not
    // follow the modes of the document's start and of a frameset).
    struct TakenMode {
        std::optional<Mode> mode;
        bool followed = true;
    };
    TakenMode ModeTakenFromForeign() const;
    // Closes a table, a select or a template; the parser then judges its mode
    // again.
    void CloseJudgingMode(size_t index);
    // In a mode taken from a foreign element, the parser can look for an
    // element that is not open: it then pops its body, or trips over its own
    // assertion. Such a page, and one that would make it take a mode not
    // followed, is read flat, with the foreign elements of those names
    // renamed.
    void MissingElement();
    // Whether an end tag of `name` would close an element of the SVG or
    // MathML elements open above the HTML ones, which match it by name; an
    // empty name matches none.
    std::optional<size_t> ForeignEndTagCloses(const std::string& name) const;

    // Whether the parser is in the state Splits() tells before tag `t`; and
    // notes a split there when the tag has opened an element of the body.
    bool MaySplitBefore(const Tag& t, bool endTag) const;
    void NoteSplit(const Tag& t, After after);

    // Changes to the page.
    void Blank(const Tag& t);
    void BlankWithEnd(const Tag& t);
    // How the parser reads a tag of the page read flat.
    enum class Reading { StartTag, EndTag, Nothing };
    // Read flat: renames `t` as it is to be renamed, or blanks it.
    Reading Flatten(Tag& t, bool endTag);
    Reading FlatFormattingEndTag(Tag& t);
    // Renames a formatting tag, or a foreign element of a name that gives the
    // mode, to one the parser treats plainly.
    void Rename(Tag& t);
    // Whether the parser, reading the page as written, would close the SVG
    // or MathML elements open above the HTML ones at a formatting end tag of
    // an element it lists: the adoption agency pops them when it finds the
    // element in scope, which the parser may have reopened right below them.
    // Read flat, that element is missing.
    bool ClosesForeignRun() const;
    // Turns end tag `t` into a <br>, which breaks out of foreign content.
    void BreakOut(Tag& t);

    const QByteArray& html_;
    const QByteArray lower_;
    QByteArray out_;
    const size_t maxDepth_;
    // Past these, the page is read flat: formatting elements the parser keeps
    // listed at once, and the elements it reopens from that list in all.
    const size_t maxLiveEntries_;
    const size_t maxClones_;
    const bool flat_;

    bool restart_ = false;
    // The mode the parser took from a foreign element, which it keeps until
    // it opens or closes an HTML element that gives a mode.
    std::optional<Mode> takenMode_;
    // Whether the tag being read has changed the stack or the list already:
    // the parser must then see it, so it is no longer blanked.
    bool changed_ = false;
    bool blankedTag_ = false;  // the tag being read was blanked
    std::vector<Element> open_;
    std::vector<Entry> formatting_;
    // Elements whose start tag was blanked and whose end tag is to come.
    std::unordered_map<std::string, int> blanked_;
    std::uint32_t nextId_ = 1;
    std::uint32_t form_ = 0;  // the parser's form element pointer
    bool hasForm_ = false;
    size_t clones_ = 0;
    bool seenContent_ = false;
    bool bodyStarted_ = false;
    bool frameset_ = false;
    markup::Quirks quirks_ = markup::Quirks::Yes;

    const qsizetype pieceBytes_;
    std::vector<qsizetype> splits_;
    QByteArrayView doctype_;
    // Of the whole page: no frameset, which could replace the body, is
    // anywhere; a document type, if any, is where it sets the mode.
    bool splitting_ = false;
    bool mentionsDoctype_ = false;
    bool bodyClosed_ = false;  // a </body> or </html> was read
};

}  // namespace platform::nesting
