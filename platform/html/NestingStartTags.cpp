// How each start tag changes the parser's stack and list, by where it arrives.
#include "platform/html/NestingLimiter.h"

namespace platform::nesting {

After Limiter::StartTag(const Tag& t) {
    // Both flags speak of the current tag only. changed_ is read further down to decide whether
    // the tag may still be blanked, and blankedTag_ lets the template case take back the mode it
    // chose.
    changed_ = false;
    blankedTag_ = false;
    if (frameset_) {
        return FramesetStartTag(t);
    }
    if (InForeignContent(&t)) {
        return ForeignStartTag(t);
    }
    return HtmlStartTag(t, CurrentMode());
}

// Nothing but a nested frameset is ever pushed here, and only straight inside another frameset, so
// the stack cannot grow in any other way while frameset_ is set.
After Limiter::FramesetStartTag(const Tag& t) {
    if (t.tag == GUMBO_TAG_NOFRAMES) {
        return After::RawText;
    }
    if (t.tag == GUMBO_TAG_FRAMESET && !open_.empty() && Is(open_.back(), GUMBO_TAG_FRAMESET)) {
        Push(t);
    }
    return After::Markup;  // a frame closes at once; the parser ignores anything else
}

// Needs a non-empty stack, since the namespace of the new element is taken from its top. Script
// and style come back as markup here, unlike in HTML, where BodyStartTag returns another state for
// them.
After Limiter::ForeignStartTag(const Tag& t) {
    if (BreaksOutOfForeignContent(t)) {
        // Pops up to the nearest place where HTML may stand. A div arriving with body, svg, g open
        // pops g and svg and stops at body; with svg, foreignObject, g open it pops only g.
        while (!open_.empty() && open_.back().space != Space::Html &&
               !IsHtmlIntegrationPoint(open_.back()) && !IsMathTextIntegrationPoint(open_.back())) {
            PopTop();
        }
        // The mode is asked for after the pops, because it depends on what is still open.
        return HtmlStartTag(t, CurrentMode());
    }
    bool htmlAnnotation = false;
    if (t.tag == GUMBO_TAG_ANNOTATION_XML && open_.back().space == Space::MathMl) {
        bool hasReference = false;
        const auto encoding = markup::FindAttribute(t.attributes, "encoding", hasReference);
        if (hasReference) {
            // Whether its content is HTML depends on what the reference reads.
            BlankWithEnd(t);
            return After::Markup;
        }
        // A missing encoding leaves the flag false, and letter case does not matter, so
        // "Text/HTML" counts as well.
        htmlAnnotation =
            encoding && (encoding->compare("text/html", Qt::CaseInsensitive) == 0 ||
                         encoding->compare("application/xhtml+xml", Qt::CaseInsensitive) == 0);
    }
    // A self-closing foreign element never reaches the stack. The flag is set only when Push
    // succeeded, as otherwise the top would still be the parent and the parent would be marked
    // instead.
    if (!t.selfClosing && Push(t, open_.back().space)) {
        open_.back().htmlAnnotation = htmlAnnotation;
    }
    return After::Markup;
}

// Each case either settles the tag, or closes something and sends the tag round again with the new
// mode, or breaks out to the rules of the body. A tr arriving inside table, tbody, tr, td closes
// the cell, then the old row in Row mode, and is pushed in TableBody mode. The mode is a parameter
// because callers may pick one themselves, as the template case does.
After Limiter::HtmlStartTag(const Tag& t, Mode mode) {
    switch (mode) {
        case Mode::Select:
        case Mode::SelectInTable:
            return SelectStartTag(t, mode);
        case Mode::ColumnGroup:
            if (t.tag == GUMBO_TAG_COL || t.tag == GUMBO_TAG_HTML) {
                return After::Markup;
            }
            // A template goes on to BodyStartTag and is pushed inside the column group. Any other
            // tag closes the group and is read again by what lies beneath it.
            if (t.tag != GUMBO_TAG_TEMPLATE) {
                if (!Is(open_.back(), GUMBO_TAG_COLGROUP)) {
                    return After::Markup;  // a template's column group takes columns only
                }
                PopTop();
                return HtmlStartTag(t, CurrentMode());
            }
            break;
        case Mode::Table:
        case Mode::TableBody:
        case Mode::Row:
            if (const auto after = TableStartTag(t, mode)) {
                return *after;
            }
            break;  // foster-parented, by the rules of the body
        case Mode::Caption:
        case Mode::Cell:
            if (IsTablePart(t.tag)) {
                // A part of a table closes the open cell or caption before it is placed. A th is
                // looked for only when no td is in scope, so the one search never hides the other.
                auto k = FindInScope(mode == Mode::Caption ? GUMBO_TAG_CAPTION : GUMBO_TAG_TD,
                                     Scope::Table);
                if (!k && mode == Mode::Cell) {
                    k = FindInScope(GUMBO_TAG_TH, Scope::Table);
                }
                if (!k) {
                    return After::Markup;  // ignored
                }
                CloseMarked(*k);
                // With the cell gone, the mode is usually that of the row, so a td becomes a
                // sibling of the old cell instead of its child.
                return HtmlStartTag(t, CurrentMode());
            }
            break;
        case Mode::Template:
            // Tags of the head leave the template's mode open.
            if (!OneOf(t.tag, {GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND,
                               GUMBO_TAG_LINK, GUMBO_TAG_META, GUMBO_TAG_NOFRAMES, GUMBO_TAG_SCRIPT,
                               GUMBO_TAG_STYLE, GUMBO_TAG_TEMPLATE, GUMBO_TAG_TITLE})) {
                // Mode::Template requires an open template, so the result is used unchecked. It is
                // kept as an index and not as a reference, since the call below may push to open_.
                const size_t templ = *LastHtml(GUMBO_TAG_TEMPLATE);
                // The first tag of the content decides how the template reads on. A td gives Row,
                // so it is pushed straight into the template with no table, tbody or tr implied; a
                // div gives Body.
                const Mode chosen =
                    OneOf(t.tag, {GUMBO_TAG_CAPTION, GUMBO_TAG_COLGROUP, GUMBO_TAG_TBODY,
                                  GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD})
                        ? Mode::Table
                    : t.tag == GUMBO_TAG_COL                         ? Mode::ColumnGroup
                    : t.tag == GUMBO_TAG_TR                          ? Mode::TableBody
                    : t.tag == GUMBO_TAG_TD || t.tag == GUMBO_TAG_TH ? Mode::Row
                                                                     : Mode::Body;
                // Saved before it is overwritten, so that it can be put back if the tag ends up
                // blanked.
                const std::optional<Mode> taken = takenMode_;
                open_[templ].templateMode = chosen;
                if (takenMode_) {
                    takenMode_ = chosen;  // the parser sets it
                }
                const After after = HtmlStartTag(t, chosen);
                // Without this, a blanked td would leave the template in Row mode while the parser
                // still waits for its first tag.
                if (blankedTag_) {
                    open_[templ].templateMode = Mode::Template;  // the parser never saw it
                    takenMode_ = taken;
                }
                return after;
            }
            break;
        case Mode::Body:
            break;
    }
    return BodyStartTag(t, mode);
}

// Returns nothing when the tag does not belong to a table, and the caller then applies the rules
// of the body. The modes build on each other: Row and TableBody handle what is special to them and
// leave the rest to the shared switch. A caption arriving in a row closes the row, then the
// section, and is pushed in Table mode.
std::optional<After> Limiter::TableStartTag(const Tag& t, Mode mode) {
    // The elements at which ClearBackTo stops. A template is in both sets, so that clearing does
    // not reach the table around it.
    const Tags tableContext = {GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE};
    const Tags bodyContext = {GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD,
                              GUMBO_TAG_TEMPLATE};
    if (mode == Mode::Row) {
        if (t.tag == GUMBO_TAG_TD || t.tag == GUMBO_TAG_TH) {
            ClearBackTo({GUMBO_TAG_TR, GUMBO_TAG_TEMPLATE});
            Push(t, Space::Html, true);
            return After::Markup;
        }
        // A col is left to the shared switch, which clears back to the table in one step. A td or
        // th was dealt with above.
        if (IsTablePart(t.tag) && t.tag != GUMBO_TAG_COL) {
            const auto k = FindInScope(GUMBO_TAG_TR, Scope::Table);
            // Happens in a template that took the mode Row from a td: there is no row to close.
            if (!k) {
                return After::Markup;  // ignored
            }
            PopTo(*k);
            return HtmlStartTag(t, CurrentMode());
        }
    }
    if (mode == Mode::TableBody) {
        if (t.tag == GUMBO_TAG_TR) {
            ClearBackTo(bodyContext);
            Push(t);
            return After::Markup;
        }
        if (t.tag == GUMBO_TAG_TD || t.tag == GUMBO_TAG_TH) {
            ClearBackTo(bodyContext);
            // The cell needs a row around it. When the row cannot be pushed, the cell is blanked
            // together with its end tag, so that no stray end tag is left to act on something
            // else.
            if (!PushImplied(GUMBO_TAG_TR)) {
                BlankWithEnd(t);
                return After::Markup;
            }
            return HtmlStartTag(t, Mode::Row);
        }
        // Cells and rows were handled above, so what comes here is a caption, a column tag or
        // another section, and each of them ends the current one.
        if (IsTablePart(t.tag)) {
            if (!FindInScope(GUMBO_TAG_TBODY, Scope::Table) &&
                !FindInScope(GUMBO_TAG_THEAD, Scope::Table) &&
                !FindInScope(GUMBO_TAG_TFOOT, Scope::Table)) {
                return After::Markup;  // ignored
            }
            // Clearing stops with the section itself on top; the pop then removes it, and the tag
            // is read again in the table.
            ClearBackTo(bodyContext);
            PopTop();
            return HtmlStartTag(t, CurrentMode());
        }
    }
    switch (t.tag) {
        case GUMBO_TAG_CAPTION:
            ClearBackTo(tableContext);
            Push(t, Space::Html, true);
            return After::Markup;
        case GUMBO_TAG_COLGROUP:
            ClearBackTo(tableContext);
            Push(t);
            return After::Markup;
        case GUMBO_TAG_COL:
            ClearBackTo(tableContext);
            // The implied column group stays open for the columns that follow. The col itself is
            // never pushed, which is why it is blanked alone, with no end tag to look for.
            if (!PushImplied(GUMBO_TAG_COLGROUP)) {
                Blank(t);
            }
            return After::Markup;
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_THEAD:
            ClearBackTo(tableContext);
            Push(t);
            return After::Markup;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
        case GUMBO_TAG_TR:
            // Missing levels are added one at a time: a td straight in a table gets a tbody here,
            // then a tr in TableBody mode, and is pushed in Row mode. One tag can therefore add
            // three elements.
            ClearBackTo(tableContext);
            if (!PushImplied(GUMBO_TAG_TBODY)) {
                BlankWithEnd(t);
                return After::Markup;
            }
            return HtmlStartTag(t, Mode::TableBody);
        case GUMBO_TAG_TABLE: {
            const auto k = FindInScope(GUMBO_TAG_TABLE, Scope::Table);
            if (!k) {
                return After::Markup;  // ignored
            }
            // Opened again after the table closes, it could close a paragraph.
            if (quirks_ == markup::Quirks::Unsure && !changed_) {
                BlankWithEnd(t);
                return After::Markup;
            }
            // A table straight inside a table closes the open one first. The new one is then read
            // by the mode outside it, so the two become neighbours.
            CloseJudgingMode(*k);
            return HtmlStartTag(t, CurrentMode());
        }
        case GUMBO_TAG_INPUT: {
            bool unsure = false;
            const auto type = markup::FindAttribute(t.attributes, "type", unsure);
            if (unsure) {
                // Blanking is open only to a tag that has not yet changed the stack; after that it
                // has to be taken one way or the other.
                if (!changed_) {
                    Blank(t);
                    return After::Markup;
                }
                return std::nullopt;  // taken as a visible input, which reopens more
            }
            if (type && type->compare("hidden", Qt::CaseInsensitive) == 0) {
                return After::Markup;  // kept in the table, without reopening anything
            }
            return std::nullopt;
        }
        case GUMBO_TAG_FORM:
            // Opened and closed at once, but the parser remembers it.
            if (!hasForm_ && !TemplateOpen()) {
                hasForm_ = true;
                // No element was pushed whose id could be held here, hence 0.
                form_ = 0;
            }
            return After::Markup;
        default:
            return std::nullopt;
    }
}

// Only option, optgroup and template can be pushed inside a select. A few tags close the select,
// and some of these are then read again outside it.
After Limiter::SelectStartTag(const Tag& t, Mode mode) {
    switch (t.tag) {
        case GUMBO_TAG_HTML:
            return After::Markup;
        case GUMBO_TAG_OPTION:
        case GUMBO_TAG_OPTGROUP:
            // The option goes first because it may lie inside the group. With select, optgroup,
            // option open, a new optgroup pops both and becomes a sibling of the old group, while
            // a new option pops only the option and stays in the group.
            if (Is(open_.back(), GUMBO_TAG_OPTION)) {
                PopTop();
            }
            if (t.tag == GUMBO_TAG_OPTGROUP && Is(open_.back(), GUMBO_TAG_OPTGROUP)) {
                PopTop();
            }
            Push(t);
            return After::Markup;
        case GUMBO_TAG_SELECT:
            // A select inside a select acts as an end tag: it closes the open one and is not
            // pushed itself.
            if (const auto k = FindInScope(GUMBO_TAG_SELECT, Scope::Select)) {
                CloseJudgingMode(*k);
            }
            return After::Markup;
        case GUMBO_TAG_INPUT:
        case GUMBO_TAG_KEYGEN:
        case GUMBO_TAG_TEXTAREA:
            // These cannot stand in a select, so they close it and are read again outside. When no
            // select is in scope they are ignored.
            if (const auto k = FindInScope(GUMBO_TAG_SELECT, Scope::Select)) {
                CloseJudgingMode(*k);
                return HtmlStartTag(t, CurrentMode());
            }
            break;
        case GUMBO_TAG_SCRIPT:
            return After::ScriptText;
        case GUMBO_TAG_TEMPLATE:
            return BodyStartTag(t, mode);  // by the rules of the head, as everywhere
        default:
            // Inside a table, a tag of the table ends the select, so that a forgotten end tag does
            // not swallow the following rows. In plain Select mode the same tags are ignored, and
            // so are col and colgroup in both modes.
            if (mode == Mode::SelectInTable &&
                (t.tag == GUMBO_TAG_TABLE ||
                 (IsTablePart(t.tag) && t.tag != GUMBO_TAG_COL && t.tag != GUMBO_TAG_COLGROUP))) {
                const auto select = LastHtml(GUMBO_TAG_SELECT);
                if (!select) {
                    MissingElement();
                    return After::Markup;
                }
                CloseJudgingMode(*select);
                return HtmlStartTag(t, CurrentMode());
            }
            break;
    }
    return After::Markup;  // the parser ignores everything else in a select
}

// Tags with rules of their own are taken by the switch; the groups after it see only what the
// switch left. What belongs to no group is treated like a span: the formatting is reopened and the
// element pushed.
After Limiter::BodyStartTag(const Tag& t, Mode mode) {
    // Frameset and noscript count as head tags, so neither sets the flag that its own case tests
    // below.
    if (!IsHeadTag(t.tag)) {
        bodyStarted_ = true;
    }
    // GUMBO_TAG_LAST stands for no formatting tag.
    if (t.formatting != GUMBO_TAG_LAST) {
        ListRenamed(t.formatting);
    }
    switch (t.tag) {
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_BODY:
            return After::Markup;
        case GUMBO_TAG_FRAMESET:
            // A frameset replaces a body that holds nothing yet; whether
            // anything so far counted is not told by the tags alone.
            if (bodyStarted_) {
                Blank(t);
            } else {
                // When the push is refused, frameset_ stays false and later tags keep to the
                // normal rules.
                frameset_ = Push(t);
            }
            return After::Markup;
        case GUMBO_TAG_SCRIPT:
            return After::ScriptText;
        // None of these is pushed. The return value alone tells how the text after the tag is to
        // be read.
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_NOEMBED:
            return After::RawText;
        case GUMBO_TAG_XMP:
            CloseParagraph();
            Reconstruct();
            return After::RawText;
        case GUMBO_TAG_NOSCRIPT:
            if (!bodyStarted_) {
                return After::Markup;  // in the head, left at the next tag
            }
            // Once the body has started, a noscript is an ordinary element: it matches no group
            // below and is pushed at the end.
            break;
        case GUMBO_TAG_TEMPLATE:
            Push(t, Space::Html, true);
            return After::Markup;
        case GUMBO_TAG_ISINDEX:
            Blank(t);  // stands for a small form whose parts depend on attributes
            return After::Markup;
        case GUMBO_TAG_FORM:
            if (hasForm_ && !TemplateOpen()) {
                return After::Markup;  // ignored
            }
            CloseParagraph();
            // The form is remembered by id, since positions on the stack shift. Forms inside a
            // template are pushed but not remembered, so they do not block a later one.
            if (Push(t) && !TemplateOpen()) {
                hasForm_ = true;
                form_ = open_.back().id;
            }
            return After::Markup;
        case GUMBO_TAG_LI:
            CloseListItems({GUMBO_TAG_LI});
            CloseParagraph();
            Push(t);
            return After::Markup;
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DT:
            // Either name closes an open item of the other, as both are items of the same list.
            CloseListItems({GUMBO_TAG_DD, GUMBO_TAG_DT});
            CloseParagraph();
            Push(t);
            return After::Markup;
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_LISTING:
            CloseParagraph();
            Push(t);
            return After::Markup;
        case GUMBO_TAG_PLAINTEXT:
            CloseParagraph();
            // If the push is refused, what follows is still read as markup.
            return Push(t) ? After::PlainText : After::Markup;
        case GUMBO_TAG_BUTTON:
            // Buttons do not nest: one still in scope is popped with all that lies above it.
            if (const auto k = FindInScope(GUMBO_TAG_BUTTON, Scope::Default)) {
                PopTo(*k);
            }
            Reconstruct();
            Push(t);
            return After::Markup;
        case GUMBO_TAG_A:
            AnchorStartTag(t);
            return After::Markup;
        case GUMBO_TAG_NOBR:
            Reconstruct();
            // An open nobr is closed before the next one opens. FormattingStartTag then
            // reconstructs once more, which picks up what that closing left on the list.
            if (FindInScope(GUMBO_TAG_NOBR, Scope::Default) &&
                AdoptionAgency(GUMBO_TAG_NOBR) == Adoption::TooComplex) {
                restart_ = true;
                return After::Markup;
            }
            FormattingStartTag(t);
            return After::Markup;
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_MARQUEE:
        case GUMBO_TAG_OBJECT:
            Reconstruct();
            Push(t, Space::Html, true);
            return After::Markup;
        case GUMBO_TAG_TABLE:
            if (FindInScope(GUMBO_TAG_P, Scope::Button)) {
                // Whether it closes the paragraph is unsure; once the tag has
                // changed the stack, it is taken to keep it.
                if (quirks_ == markup::Quirks::Unsure && !changed_) {
                    BlankWithEnd(t);
                    return After::Markup;
                }
                // With body, p open, a page without quirks ends with body, table. In the other
                // cases the table goes inside the paragraph: body, p, table.
                if (quirks_ == markup::Quirks::No) {
                    CloseParagraph();
                }
            }
            Push(t);
            return After::Markup;
        case GUMBO_TAG_HR:
            CloseParagraph();
            return After::Markup;
        case GUMBO_TAG_AREA:
        case GUMBO_TAG_BR:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_IMAGE:
        case GUMBO_TAG_KEYGEN:
        case GUMBO_TAG_WBR:
        case GUMBO_TAG_INPUT:
            Reconstruct();
            return After::Markup;
        case GUMBO_TAG_SELECT:
            Reconstruct();
            // The last argument notes that the select was opened by way of a table, cell or
            // caption. It is the only use this method makes of mode, so callers must hand on the
            // mode under which the tag was really read.
            Push(t, Space::Html, false,
                 mode == Mode::Table || mode == Mode::TableBody || mode == Mode::Row ||
                     mode == Mode::Cell || mode == Mode::Caption);
            return After::Markup;
        case GUMBO_TAG_OPTGROUP:
        case GUMBO_TAG_OPTION:
            if (!open_.empty() && Is(open_.back(), GUMBO_TAG_OPTION)) {
                PopTop();
            }
            Reconstruct();
            Push(t);
            return After::Markup;
        case GUMBO_TAG_RB:
        case GUMBO_TAG_RTC:
        case GUMBO_TAG_RP:
        case GUMBO_TAG_RT:
            if (FindInScope(GUMBO_TAG_RUBY, Scope::Default)) {
                // An rp or rt may stay inside an open rtc, so popping spares that one. With ruby,
                // rtc, rt open, a new rt pops only the old rt, while an rb pops the rtc as well.
                PopImpliedEnds(t.tag == GUMBO_TAG_RP || t.tag == GUMBO_TAG_RT ? GUMBO_TAG_RTC
                                                                              : GUMBO_TAG_LAST);
            }
            Push(t);
            return After::Markup;
        case GUMBO_TAG_MATH:
        case GUMBO_TAG_SVG:
            Reconstruct();
            // A self-closing root has no content, so nothing is pushed and the next tag is not
            // read as foreign.
            if (!t.selfClosing) {
                Push(t, t.tag == GUMBO_TAG_SVG ? Space::Svg : Space::MathMl);
            }
            return After::Markup;
        default:
            break;
    }
    if (IsFormatting(t.tag)) {
        FormattingStartTag(t);
        return After::Markup;
    }
    if (IsBlock(t.tag) || IsHeading(t.tag)) {
        CloseParagraph();
        // An h2 right after an open h1 replaces it. Only the top counts: with h1, span open the h1
        // stays and the h2 goes inside it. The paragraph closes first, since it could hide the
        // heading.
        if (IsHeading(t.tag) && !open_.empty() && open_.back().space == Space::Html &&
            IsHeading(open_.back().tag)) {
            PopTop();
        }
        Push(t);
        return After::Markup;
    }
    if (IsTablePart(t.tag) || t.tag == GUMBO_TAG_FRAME) {
        return After::Markup;  // ignored outside a table
    }
    // What comes here, such as param or source, does not reopen formatting, unlike br or img in
    // the switch above.
    if (IsVoid(t.tag)) {
        return After::Markup;
    }
    Reconstruct();
    Push(t);
    return After::Markup;
}

void Limiter::ListRenamed(GumboTag tag) {
    // As many as the parser lists at once before the page is read flat.
    size_t first = formatting_.size();
    size_t listed = 0;
    // Walks from the newest entry back to the last marker, so first ends on the oldest renamed
    // entry. Testing before the decrement keeps the unsigned index from wrapping on an empty list.
    for (size_t i = formatting_.size(); i-- > 0 && !formatting_[i].IsMarker();) {
        if (formatting_[i].renamed) {
            first = i;
            ++listed;
        }
    }
    // With a limit of 3 and renamed entries at 2, 4 and 5, entry 2 is erased and the new one
    // appended, which leaves three again.
    if (listed >= maxLiveEntries_) {
        formatting_.erase(formatting_.begin() + qsizetype(first));
    }
    formatting_.push_back(Entry{tag, {}, 0, true});
}

void Limiter::AnchorStartTag(const Tag& t) {
    // An anchor still listed closes first, and leaves list and stack.
    if (LastEntryAfterMarker(GUMBO_TAG_A)) {
        if (AdoptionAgency(GUMBO_TAG_A) == Adoption::TooComplex) {
            restart_ = true;
            return;
        }
        // Searched again, because AdoptionAgency may have changed the list and may also have left
        // the anchor on it. The stack is cleaned first, as the entry holds the id needed to find
        // the element.
        if (const auto e = LastEntryAfterMarker(GUMBO_TAG_A)) {
            if (const auto k = IndexOf(formatting_[*e].element)) {
                Erase(*k);
            }
            formatting_.erase(formatting_.begin() + qsizetype(*e));
        }
    }
    Reconstruct();
    if (restart_) {
        return;
    }
    // Anchors are never blanked, so that every link of the page stays; at
    // most one of them per table cell is open at a time.
    changed_ = true;
    open_.push_back(Element{GUMBO_TAG_A, t.name, Space::Html, nextId_++});
    formatting_.push_back(Entry{GUMBO_TAG_A, t.attributes, open_.back().id});
}

void Limiter::FormattingStartTag(const Tag& t) {
    Reconstruct();
    if (restart_) {
        return;
    }
    // A tag that has already changed the stack is not blanked here but goes on to the steps below.
    if (open_.size() >= maxDepth_ && !changed_) {
        BlankWithEnd(t);
        return;
    }
    // The parser keeps at most three equal elements on the list; which
    // attributes it takes as equal is sure only when they read the same.
    std::vector<size_t> same;
    for (size_t i = formatting_.size(); i-- > 0 && !formatting_[i].IsMarker();) {
        if (formatting_[i].tag == t.tag) {
            same.push_back(i);
        }
    }
    // A fourth plain b after three plain ones erases the oldest entry, same.back(), so three
    // remain. Three font tags that differ in colour set restart_ instead, since it cannot be told
    // which of them the parser would drop.
    if (same.size() >= 3) {
        const QByteArrayView attributes = t.attributes.trimmed();
        if (!std::all_of(same.begin(), same.end(), [&](size_t i) {
                return formatting_[i].attributes.trimmed() == attributes;
            })) {
            restart_ = true;
            return;
        }
        formatting_.erase(formatting_.begin() + qsizetype(same.back()));
    }
    // Counted after the erase above, so an entry that was just dropped does not use up the limit.
    if (LiveEntries() >= maxLiveEntries_) {
        restart_ = true;
        return;
    }
    Push(t);
    formatting_.push_back(Entry{t.tag, t.attributes, open_.back().id});
}

}  // namespace platform::nesting
