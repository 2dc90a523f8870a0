// Which tags and elements the parser treats alike.
#include "platform/html/NestingLimiter.h"

namespace platform::nesting {

// These are the elements kept on the list so that they can be reopened. The anchor and nobr belong
// to the set, although BodyStartTag gives them their own cases before it asks here.
bool IsFormatting(GumboTag tag) {
    return OneOf(tag, {GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM,
                       GUMBO_TAG_FONT, GUMBO_TAG_I, GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL,
                       GUMBO_TAG_STRIKE, GUMBO_TAG_STRONG, GUMBO_TAG_TT, GUMBO_TAG_U});
}

// All six levels count as one kind, which is why an h2 can replace an open h1.
bool IsHeading(GumboTag tag) {
    return OneOf(
        tag, {GUMBO_TAG_H1, GUMBO_TAG_H2, GUMBO_TAG_H3, GUMBO_TAG_H4, GUMBO_TAG_H5, GUMBO_TAG_H6});
}

// Start tags that close an open paragraph and open a block; their end tags
// close the element of their name when it is in scope.
bool IsBlock(GumboTag tag) {
    // A paragraph is in the set itself, so a p closes the p before it by the same rule. Headings,
    // pre and form also close paragraphs but are not listed, because BodyStartTag does more for
    // them.
    return OneOf(tag,
                 {GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE,  GUMBO_TAG_ASIDE,      GUMBO_TAG_BLOCKQUOTE,
                  GUMBO_TAG_CENTER,  GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,        GUMBO_TAG_DIV,
                  GUMBO_TAG_DL,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
                  GUMBO_TAG_FOOTER,  GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,     GUMBO_TAG_MAIN,
                  GUMBO_TAG_MENU,    GUMBO_TAG_NAV,      GUMBO_TAG_OL,         GUMBO_TAG_P,
                  GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY,  GUMBO_TAG_UL});
}

// The table element is not a part of itself; callers that mean it too test it separately. Col
// counts as a part although it is never pushed, so some callers have to leave it out.
bool IsTablePart(GumboTag tag) {
    return OneOf(tag, {GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY,
                       GUMBO_TAG_TD, GUMBO_TAG_TFOOT, GUMBO_TAG_TH, GUMBO_TAG_THEAD, GUMBO_TAG_TR});
}

// Start tags of elements that the parser opens and closes at once.
bool IsVoid(GumboTag tag) {
    // A tag added here is no longer pushed by the general rule of BodyStartTag, and its element
    // becomes special as well, since IsSpecial builds on this set.
    return OneOf(
        tag, {GUMBO_TAG_AREA, GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR,
              GUMBO_TAG_EMBED, GUMBO_TAG_FRAME, GUMBO_TAG_HR, GUMBO_TAG_IMAGE, GUMBO_TAG_IMG,
              GUMBO_TAG_INPUT, GUMBO_TAG_KEYGEN, GUMBO_TAG_LINK, GUMBO_TAG_MENUITEM, GUMBO_TAG_META,
              GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK, GUMBO_TAG_WBR});
}

// Start tags that belong in the head: they neither start the body nor stop
// a frameset from replacing it.
bool IsHeadTag(GumboTag tag) {
    // Any tag missing from this set sets bodyStarted_, after which a frameset is blanked and a
    // noscript is pushed.
    return OneOf(tag, {GUMBO_TAG_HTML, GUMBO_TAG_HEAD, GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT,
                       GUMBO_TAG_BGSOUND, GUMBO_TAG_LINK, GUMBO_TAG_MENUITEM, GUMBO_TAG_META,
                       GUMBO_TAG_NOFRAMES, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE,
                       GUMBO_TAG_TEMPLATE, GUMBO_TAG_TITLE, GUMBO_TAG_FRAMESET});
}

// What the parser pops by itself before some elements ("implied end tags").
bool HasImpliedEnd(GumboTag tag) {
    // Rows, cells and sections are not in the set; the table modes close those by rules of their
    // own.
    return OneOf(tag,
                 {GUMBO_TAG_DD, GUMBO_TAG_DT, GUMBO_TAG_LI, GUMBO_TAG_OPTGROUP, GUMBO_TAG_OPTION,
                  GUMBO_TAG_P, GUMBO_TAG_RB, GUMBO_TAG_RP, GUMBO_TAG_RT, GUMBO_TAG_RTC});
}

// Tells whether a start tag ends an svg or math part and is read as HTML. A font does so only with
// one of three attributes: one with a size leaves the svg, a bare one becomes an element of it.
// Only presence matters, so whether the value holds a reference is not looked at.
bool BreaksOutOfForeignContent(const Tag& t) {
    if (t.tag == GUMBO_TAG_FONT) {
        bool unused = false;
        return markup::FindAttribute(t.attributes, "color", unused) ||
               markup::FindAttribute(t.attributes, "face", unused) ||
               markup::FindAttribute(t.attributes, "size", unused);
    }
    return OneOf(t.tag,
                 {GUMBO_TAG_B,       GUMBO_TAG_BIG,    GUMBO_TAG_BLOCKQUOTE, GUMBO_TAG_BODY,
                  GUMBO_TAG_BR,      GUMBO_TAG_CENTER, GUMBO_TAG_CODE,       GUMBO_TAG_DD,
                  GUMBO_TAG_DIV,     GUMBO_TAG_DL,     GUMBO_TAG_DT,         GUMBO_TAG_EM,
                  GUMBO_TAG_EMBED,   GUMBO_TAG_H1,     GUMBO_TAG_H2,         GUMBO_TAG_H3,
                  GUMBO_TAG_H4,      GUMBO_TAG_H5,     GUMBO_TAG_H6,         GUMBO_TAG_HEAD,
                  GUMBO_TAG_HR,      GUMBO_TAG_I,      GUMBO_TAG_IMG,        GUMBO_TAG_LI,
                  GUMBO_TAG_LISTING, GUMBO_TAG_MENU,   GUMBO_TAG_META,       GUMBO_TAG_NOBR,
                  GUMBO_TAG_OL,      GUMBO_TAG_P,      GUMBO_TAG_PRE,        GUMBO_TAG_RUBY,
                  GUMBO_TAG_S,       GUMBO_TAG_SMALL,  GUMBO_TAG_SPAN,       GUMBO_TAG_STRONG,
                  GUMBO_TAG_STRIKE,  GUMBO_TAG_SUB,    GUMBO_TAG_SUP,        GUMBO_TAG_TABLE,
                  GUMBO_TAG_TT,      GUMBO_TAG_U,      GUMBO_TAG_UL,         GUMBO_TAG_VAR});
}

// The same name can differ by namespace: a title is special in HTML but not in SVG, even though it
// is an HTML integration point there.
bool IsSpecial(const Element& e) {
    switch (e.space) {
        case Space::MathMl:
            return OneOf(e.tag, {GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN, GUMBO_TAG_MS,
                                 GUMBO_TAG_MTEXT, GUMBO_TAG_ANNOTATION_XML});
        case Space::Svg:
            return OneOf(e.tag, {GUMBO_TAG_FOREIGNOBJECT, GUMBO_TAG_DESC});
        case Space::Html:
            break;
    }
    // Has to come before the return below, because IsBlock includes main and would make it
    // special.
    if (e.tag == GUMBO_TAG_MAIN) {
        return false;  // a block to this parser, but not a special one
    }
    return IsVoid(e.tag) || IsBlock(e.tag) || IsHeading(e.tag) ||
           OneOf(e.tag,
                 {GUMBO_TAG_APPLET,  GUMBO_TAG_BODY,      GUMBO_TAG_BUTTON,   GUMBO_TAG_CAPTION,
                  GUMBO_TAG_COL,     GUMBO_TAG_COLGROUP,  GUMBO_TAG_DD,       GUMBO_TAG_DT,
                  GUMBO_TAG_FORM,    GUMBO_TAG_FRAMESET,  GUMBO_TAG_HEAD,     GUMBO_TAG_HTML,
                  GUMBO_TAG_IFRAME,  GUMBO_TAG_ISINDEX,   GUMBO_TAG_LI,       GUMBO_TAG_LISTING,
                  GUMBO_TAG_MARQUEE, GUMBO_TAG_NOEMBED,   GUMBO_TAG_NOFRAMES, GUMBO_TAG_NOSCRIPT,
                  GUMBO_TAG_OBJECT,  GUMBO_TAG_PLAINTEXT, GUMBO_TAG_PRE,      GUMBO_TAG_SCRIPT,
                  GUMBO_TAG_SELECT,  GUMBO_TAG_STYLE,     GUMBO_TAG_TABLE,    GUMBO_TAG_TBODY,
                  GUMBO_TAG_TD,      GUMBO_TAG_TEMPLATE,  GUMBO_TAG_TEXTAREA, GUMBO_TAG_TFOOT,
                  GUMBO_TAG_TH,      GUMBO_TAG_THEAD,     GUMBO_TAG_TITLE,    GUMBO_TAG_TR,
                  GUMBO_TAG_XMP});
}

// An annotation-xml counts only by the flag that ForeignStartTag sets from its encoding attribute;
// its name alone is not enough.
bool IsHtmlIntegrationPoint(const Element& e) {
    return (e.space == Space::Svg &&
            OneOf(e.tag, {GUMBO_TAG_FOREIGNOBJECT, GUMBO_TAG_DESC, GUMBO_TAG_TITLE})) ||
           (e.space == Space::MathMl && e.htmlAnnotation);
}

// All three tags are also in GivesMode, so a change to one set needs a look at the other.
bool GivesFollowedMode(GumboTag tag) {
    return OneOf(tag, {GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP, GUMBO_TAG_TEMPLATE});
}

bool GivesMode(GumboTag tag) {
    return OneOf(tag, {GUMBO_TAG_BODY, GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP, GUMBO_TAG_FRAMESET,
                       GUMBO_TAG_HEAD, GUMBO_TAG_HTML, GUMBO_TAG_SELECT, GUMBO_TAG_TABLE,
                       GUMBO_TAG_TBODY, GUMBO_TAG_TD, GUMBO_TAG_TEMPLATE, GUMBO_TAG_TFOOT,
                       GUMBO_TAG_TH, GUMBO_TAG_THEAD, GUMBO_TAG_TR});
}

// ForeignStartTag stops popping at these as it does at HTML integration points. An annotation-xml
// is not among them, since it depends on its encoding.
bool IsMathTextIntegrationPoint(const Element& e) {
    return e.space == Space::MathMl &&
           OneOf(e.tag, {GUMBO_TAG_MI, GUMBO_TAG_MO, GUMBO_TAG_MN, GUMBO_TAG_MS, GUMBO_TAG_MTEXT});
}

// Compares the namespace too, so an SVG title never passes for an HTML one.
bool Is(const Element& e, GumboTag tag) {
    return e.space == Space::Html && e.tag == tag;
}

// Whether `e` ends the search for an element "in scope".
bool Bounds(const Element& e, Scope scope) {
    // Foreign elements need both tests: IsSpecial does not cover the SVG title, which only the
    // integration point test brings in.
    const bool byDefault =
        e.space == Space::Html
            ? OneOf(e.tag, {GUMBO_TAG_APPLET, GUMBO_TAG_CAPTION, GUMBO_TAG_HTML, GUMBO_TAG_TABLE,
                            GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_MARQUEE, GUMBO_TAG_OBJECT,
                            GUMBO_TAG_TEMPLATE})
            : IsHtmlIntegrationPoint(e) || IsSpecial(e);
    switch (scope) {
        case Scope::Default:
            return byDefault;
        case Scope::ListItem:
            return byDefault || Is(e, GUMBO_TAG_OL) || Is(e, GUMBO_TAG_UL);
        case Scope::Button:
            // With p, button open, the search for a paragraph stops at the button, so a table
            // inside the button leaves the outer p open.
            return byDefault || Is(e, GUMBO_TAG_BUTTON);
        case Scope::Table:
            // Cells and captions do not end this search, so a row is found from inside its own
            // cell. The table is both sought and a bound, so a search has to compare the element
            // before it asks here.
            return Is(e, GUMBO_TAG_HTML) || Is(e, GUMBO_TAG_TABLE) || Is(e, GUMBO_TAG_TEMPLATE);
        case Scope::Select:
            // Turned round: everything ends the search except the two elements that belong in a
            // select. Foreign elements end it too, as Is never matches them.
            return !Is(e, GUMBO_TAG_OPTGROUP) && !Is(e, GUMBO_TAG_OPTION);
    }
    return true;
}

}  // namespace platform::nesting
