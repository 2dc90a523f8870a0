// How each end tag changes the parser's stack and list, by where it arrives.
#include "platform/html/NestingLimiter.h"

namespace platform::nesting {

// Picks the rules for one end tag, and the order of the tests decides: a blanked name first, then
// a frameset page, then foreign content, and the HTML rules by mode last. Both flags are cleared
// before any return, so that nothing carries over from the tag before.
void Limiter::EndTag(const Tag& t) {
    changed_ = false;
    blankedTag_ = false;
    // The count is kept by name, not by element: with a count of 2 for a name, the next two end
    // tags of that name are blanked, wherever they stand, and never reach the stack. The third is
    // handled normally.
    if (const auto it = blanked_.find(t.name); it != blanked_.end() && it->second > 0) {
        Blank(t);
        --it->second;
        return;
    }
    if (frameset_) {
        // In a frameset page an end tag changes the stack only when it is `</frameset>` and a
        // frameset is on top.
        if (t.tag == GUMBO_TAG_FRAMESET && !open_.empty() && Is(open_.back(), GUMBO_TAG_FRAMESET)) {
            PopTop();
        }
        return;
    }
    if (!open_.empty() && open_.back().space != Space::Html) {
        ForeignEndTag(t);
        return;
    }
    HtmlEndTag(t, CurrentMode());
}

void Limiter::ForeignEndTag(const Tag& t) {
    // Foreign elements are matched by the name as written; an HTML element
    // hands the tag to the HTML rules.
    if (const auto k = ForeignEndTagCloses(t.MatchedName())) {
        PopTo(*k);
        return;
    }
    HtmlEndTag(t, CurrentMode());
}

// Returning from a case means the tag is dealt with, or ignored; breaking out of the switch passes
// it to BodyEndTag. Where a tag implies the end of an inner element, that element is closed first
// and the tag is tried again under the new CurrentMode. So `</table>` inside table, tbody, tr and
// td closes one level per round, from the cell outwards. Each repeat follows a close, which keeps
// the recursion finite.
void Limiter::HtmlEndTag(const Tag& t, Mode mode) {
    switch (mode) {
        case Mode::Select:
        case Mode::SelectInTable:
            SelectEndTag(t, mode);
            return;
        case Mode::ColumnGroup:
            if (t.tag == GUMBO_TAG_COL) {
                return;
            }
            if (t.tag != GUMBO_TAG_TEMPLATE) {
                // Any end tag but `</col>` and `</template>` implies the end of the colgroup, and
                // is then tried again outside it. With something else on top, the tag is ignored.
                if (!Is(open_.back(), GUMBO_TAG_COLGROUP)) {
                    return;
                }
                PopTop();
                if (t.tag != GUMBO_TAG_COLGROUP) {
                    HtmlEndTag(t, CurrentMode());
                }
                return;
            }
            break;
        case Mode::Table:
        case Mode::TableBody:
        case Mode::Row:
            if (TableEndTag(t, mode)) {
                return;
            }
            break;
        case Mode::Caption:
            if (t.tag == GUMBO_TAG_CAPTION || t.tag == GUMBO_TAG_TABLE) {
                // `</table>` must close the caption before it can reach the table. Without a
                // caption in table scope neither tag does anything.
                const auto k = FindInScope(GUMBO_TAG_CAPTION, Scope::Table);
                if (!k) {
                    return;
                }
                CloseMarked(*k);
                if (t.tag == GUMBO_TAG_TABLE) {
                    HtmlEndTag(t, CurrentMode());
                }
                return;
            }
            if (IsTablePart(t.tag) || t.tag == GUMBO_TAG_BODY || t.tag == GUMBO_TAG_HTML) {
                return;
            }
            break;
        case Mode::Cell:
            if (t.tag == GUMBO_TAG_TD || t.tag == GUMBO_TAG_TH) {
                // The lookup is for the tag's own name, so `</th>` does not close an open td. It
                // is then dropped, not passed on to the body rules.
                if (const auto k = FindInScope(t.tag, Scope::Table)) {
                    CloseMarked(*k);
                }
                return;
            }
            if (OneOf(t.tag, {GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD,
                              GUMBO_TAG_TR})) {
                // Checked before the cell is touched: a `</tfoot>` with no open tfoot in table
                // scope must leave the cell open.
                if (!FindInScope(t.tag, Scope::Table)) {
                    return;
                }
                auto cell = FindInScope(GUMBO_TAG_TD, Scope::Table);
                if (!cell) {
                    cell = FindInScope(GUMBO_TAG_TH, Scope::Table);
                }
                if (!cell) {
                    // The mode promises an open cell, so finding neither td nor th means that
                    // stack and mode disagree. There is no index to close then, and the tag goes
                    // no further.
                    MissingElement();
                    return;
                }
                CloseMarked(*cell);
                HtmlEndTag(t, CurrentMode());
                return;
            }
            if (OneOf(t.tag, {GUMBO_TAG_BODY, GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP,
                              GUMBO_TAG_HTML})) {
                return;
            }
            break;
        case Mode::Template:
            if (t.tag != GUMBO_TAG_TEMPLATE) {
                return;  // a template that has no content yet takes no end tag
            }
            break;
        case Mode::Body:
            break;
    }
    BodyEndTag(t);
}

// True means the tag is finished with, including when it is ignored; false sends it on to
// BodyEndTag, as happens to `</div>` or `</template>`. The Row and TableBody parts come first, and
// what they do not settle falls through to the checks shared with Table.
bool Limiter::TableEndTag(const Tag& t, Mode mode) {
    const Tags bodyContext = {GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD,
                              GUMBO_TAG_TEMPLATE};
    if (mode == Mode::Row) {
        if (t.tag == GUMBO_TAG_TR) {
            if (const auto k = FindInScope(GUMBO_TAG_TR, Scope::Table)) {
                PopTo(*k);
                return true;
            }
            return true;  // ignored
        }
        if (OneOf(t.tag, {GUMBO_TAG_TABLE, GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD})) {
            const auto row = FindInScope(GUMBO_TAG_TR, Scope::Table);
            // For a section's end tag both the row and that section must be open: in a row of a
            // thead, `</tbody>` is ignored. For `</table>` the second lookup repeats the one for
            // tr, so the row alone decides.
            if (!row ||
                !FindInScope(t.tag == GUMBO_TAG_TABLE ? GUMBO_TAG_TR : t.tag, Scope::Table)) {
                return true;  // ignored
            }
            PopTo(*row);
            HtmlEndTag(t, CurrentMode());
            return true;
        }
        if (OneOf(t.tag, {GUMBO_TAG_BODY, GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP,
                          GUMBO_TAG_HTML, GUMBO_TAG_TD, GUMBO_TAG_TH})) {
            return true;  // ignored
        }
    }
    if (mode == Mode::TableBody) {
        if (OneOf(t.tag, {GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_THEAD})) {
            if (!FindInScope(t.tag, Scope::Table)) {
                return true;  // ignored
            }
            // ClearBackTo stops at a section or at a template. The scope check before it ensures
            // that a section is what PopTop then removes, and not a template.
            ClearBackTo(bodyContext);
            PopTop();
            return true;
        }
        if (t.tag == GUMBO_TAG_TABLE) {
            // `</table>` names no section, so any of the three will do. It is closed first, and
            // the table itself when the tag is tried again.
            if (!FindInScope(GUMBO_TAG_TBODY, Scope::Table) &&
                !FindInScope(GUMBO_TAG_THEAD, Scope::Table) &&
                !FindInScope(GUMBO_TAG_TFOOT, Scope::Table)) {
                return true;  // ignored
            }
            ClearBackTo(bodyContext);
            PopTop();
            HtmlEndTag(t, CurrentMode());
            return true;
        }
        if (OneOf(t.tag, {GUMBO_TAG_BODY, GUMBO_TAG_CAPTION, GUMBO_TAG_COL, GUMBO_TAG_COLGROUP,
                          GUMBO_TAG_HTML, GUMBO_TAG_TD, GUMBO_TAG_TH, GUMBO_TAG_TR})) {
            return true;  // ignored
        }
    }
    if (t.tag == GUMBO_TAG_TABLE) {
        if (const auto k = FindInScope(GUMBO_TAG_TABLE, Scope::Table)) {
            CloseJudgingMode(*k);
            return true;
        }
        return true;  // ignored
    }
    if (IsTablePart(t.tag) || t.tag == GUMBO_TAG_BODY || t.tag == GUMBO_TAG_HTML) {
        return true;  // ignored
    }
    return false;
}

// Breaking out of this switch drops the tag: inside a select an end tag such as `</div>` has no
// effect and does not reach the body rules.
void Limiter::SelectEndTag(const Tag& t, Mode mode) {
    switch (t.tag) {
        case GUMBO_TAG_OPTGROUP:
            // An option directly inside the optgroup is closed along with it: with select,
            // optgroup and option open, `</optgroup>` pops two elements. The size check guards the
            // look below the top.
            if (Is(open_.back(), GUMBO_TAG_OPTION) && open_.size() >= 2 &&
                Is(open_[open_.size() - 2], GUMBO_TAG_OPTGROUP)) {
                PopTop();
            }
            if (Is(open_.back(), GUMBO_TAG_OPTGROUP)) {
                PopTop();
                return;
            }
            break;
        case GUMBO_TAG_OPTION:
            if (Is(open_.back(), GUMBO_TAG_OPTION)) {
                PopTop();
                return;
            }
            break;
        case GUMBO_TAG_SELECT:
            if (const auto k = FindInScope(GUMBO_TAG_SELECT, Scope::Select)) {
                CloseJudgingMode(*k);
                return;
            }
            break;
        case GUMBO_TAG_TEMPLATE:
            BodyEndTag(t);  // by the rules of the head, as everywhere
            return;
        default:
            if (mode == Mode::SelectInTable &&
                (t.tag == GUMBO_TAG_TABLE ||
                 (IsTablePart(t.tag) && t.tag != GUMBO_TAG_COL && t.tag != GUMBO_TAG_COLGROUP)) &&
                FindInScope(t.tag, Scope::Table)) {
                // A select inside a table does not hold back the table's own end tags. `</td>`
                // closes the select and is then tried again where the select stood, but only if
                // the td is open in table scope; otherwise the select stays open.
                const auto select = LastHtml(GUMBO_TAG_SELECT);
                if (!select) {
                    MissingElement();
                    return;
                }
                CloseJudgingMode(*select);
                HtmlEndTag(t, CurrentMode());
                return;
            }
            break;
    }
}

void Limiter::BodyEndTag(const Tag& t) {
    // Closes the found element together with whatever is still open above it; when the lookup
    // found nothing, the end tag has no effect on the stack.
    const auto closeInScope = [&](std::optional<size_t> k) {
        if (k) {
            PopTo(*k);
        }
    };
    const auto closeMarked = [&](std::optional<size_t> k) {
        if (k) {
            CloseMarked(*k);
        }
    };
    // Read as written, the adoption agency would take the element off the
    // list, as it mostly does.
    if (const auto e =
            t.formatting != GUMBO_TAG_LAST ? LastEntryAfterMarker(t.formatting) : std::nullopt) {
        // Only the list entry goes here; the stack is left alone. This comes before the switch, so
        // it also happens for tags that return early below.
        formatting_.erase(formatting_.begin() + qsizetype(*e));
    }
    switch (t.tag) {
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_HEAD:
            return;
        case GUMBO_TAG_NOSCRIPT:
            // Before the body has started, `</noscript>` changes nothing on the stack. Later it is
            // treated like any name without a case of its own.
            if (!bodyStarted_) {
                return;
            }
            break;
        case GUMBO_TAG_TEMPLATE:
            // This lookup has no scope, unlike the ones around it, so a template is found however
            // deep it lies in the stack.
            if (const auto k = LastHtml(GUMBO_TAG_TEMPLATE)) {
                CloseJudgingMode(*k);
            }
            return;
        case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_LISTING:
        case GUMBO_TAG_PRE:
            closeInScope(FindInScope(t.tag, Scope::Default));
            return;
        case GUMBO_TAG_FORM: {
            // With a template open the form is found by its tag name, not by the remembered id. It
            // is popped only if it is on top once the implied ends are gone; otherwise it stays
            // open.
            if (TemplateOpen()) {
                if (!FindInScope(GUMBO_TAG_FORM, Scope::Default)) {
                    return;
                }
                PopImpliedEnds();
                if (Is(open_.back(), GUMBO_TAG_FORM)) {
                    PopTop();
                }
                return;
            }
            // The parser forgets its form even when it cannot close it.
            const std::uint32_t form = form_;
            hasForm_ = false;
            form_ = 0;
            bool inScope = false;
            for (size_t k = open_.size(); form != 0 && k-- > 0;) {
                // Compared by id and not by tag, so that another form element on the stack is not
                // mistaken for the remembered one. The test precedes the one for the scope's
                // bounds.
                if (open_[k].id == form) {
                    inScope = true;
                    break;
                }
                if (Bounds(open_[k], Scope::Default)) {
                    break;
                }
            }
            if (!inScope) {
                return;
            }
            PopImpliedEnds();
            // In `<form><div></form>` the div stays open and still counts towards the depth. The
            // index exists because the loop found this id, and a form is not among the elements
            // with an implied end.
            Erase(*IndexOf(form));  // only the form leaves the stack
            return;
        }
        case GUMBO_TAG_P:
            // Without one the parser makes an empty paragraph.
            CloseParagraph();
            return;
        case GUMBO_TAG_LI:
            // List-item scope ends at the nearest ul or ol, so a stray `</li>` in an inner list
            // does not close the outer list's item.
            closeInScope(FindInScope(GUMBO_TAG_LI, Scope::ListItem));
            return;
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DT:
            closeInScope(FindInScope(t.tag, Scope::Default));
            return;
        case GUMBO_TAG_APPLET:
        case GUMBO_TAG_MARQUEE:
        case GUMBO_TAG_OBJECT:
            closeMarked(FindInScope(t.tag, Scope::Table));
            return;
        case GUMBO_TAG_BR:
            // A br never stays open, but formatting elements reopened for it do, so even this end
            // tag can make the stack deeper.
            Reconstruct();  // read as <br>
            return;
        default:
            break;
    }
    if (IsBlock(t.tag) && t.tag != GUMBO_TAG_P) {
        closeInScope(FindInScope(t.tag, Scope::Default));
        return;
    }
    if (IsHeading(t.tag)) {
        // The lookup takes no tag, since any heading's end tag closes whichever heading is open:
        // `</h3>` closes an h2.
        closeInScope(FindHeadingInScope());
        return;
    }
    if (IsFormatting(t.tag)) {
        FormattingEndTag(t);
        return;
    }
    AnyOtherEndTag(t.tag);
}

void Limiter::FormattingEndTag(const Tag& t) {
    // The agency's other results need nothing more here. For a case it cannot follow, this only
    // raises the flag and leaves the tag at that.
    if (AdoptionAgency(t.tag) == Adoption::TooComplex) {
        restart_ = true;
    }
}

void Limiter::AnyOtherEndTag(GumboTag tag) {
    // Every name this parser does not know counts as one.
    for (size_t k = open_.size(); k-- > 0;) {
        // The match is tested before the check for special elements, so an element that is both is
        // still closed. As unknown names share one tag, `</x-a>` also closes an open `<x-b>`.
        if (Is(open_[k], tag)) {
            PopTo(k);
            return;
        }
        // A special element shields what lies below it: in `<span><div></span>` the search stops
        // at the div, and the span stays open.
        if (IsSpecial(open_[k])) {
            break;
        }
    }
}

}  // namespace platform::nesting
