// The parser's own operations on its stack of open elements and its list of
// active formatting elements, and what the rules ask of them.
#include "platform/html/NestingLimiter.h"

namespace platform::nesting {

// Each round either ends the search or moves the anchor one furthest block deeper. With html, a,
// span, div, p open and the anchor listed, the first round drops a and span and puts a clone above
// div, the second moves it above p, and the third finds nothing special above the clone and closes
// it, leaving html, div, p.
Limiter::Adoption Limiter::AdoptionAgency(GumboTag tag) {
    // An element of the tag left open outside the list just closes.
    if (!open_.empty() && Is(open_.back(), tag) &&
        std::none_of(formatting_.begin(), formatting_.end(),
                     [&](const Entry& entry) { return entry.element == open_.back().id; })) {
        PopTop();
        return Adoption::Done;
    }
    // The parser gives up after eight rounds as well; an anchor with more special elements above
    // it than that stays open and listed.
    for (int round = 0; round < 8; ++round) {
        const auto e = LastEntryAfterMarker(tag);
        if (!e) {
            return Adoption::Done;
        }
        // An entry whose element was popped holds 0, which IndexOf finds nowhere: the end tag then
        // just takes the entry off the list and leaves the stack as it is.
        const auto k = IndexOf(formatting_[*e].element);
        if (!k) {
            formatting_.erase(formatting_.begin() + qsizetype(*e));
            return Adoption::Done;
        }
        // Out of scope, the end tag is ignored and the entry stays listed, so a later Reconstruct
        // can still reopen it.
        if (!FindInScope(tag, Scope::Default)) {
            return Adoption::Done;
        }
        size_t block = *k + 1;
        while (block < open_.size() && !IsSpecial(open_[block])) {
            ++block;
        }
        // Nothing special lies above, so the element closes with all it holds. PopTo unlinks the
        // formatting elements popped along with it, but their entries stay: after a, b and the end
        // tag of a, the entry of b has no element and the next Reconstruct opens b again.
        if (block == open_.size()) {
            formatting_.erase(formatting_.begin() + qsizetype(*e));
            PopTo(*k);
            return Adoption::Done;
        }
        // A furthest block: the parser clones what lies between and moves
        // it. Only an anchor with nothing listed in between is followed.
        for (size_t j = *k + 1; j < block; ++j) {
            const Element& between = open_[j];
            const bool listed =
                std::any_of(formatting_.begin(), formatting_.end(),
                            [&](const Entry& entry) { return entry.element == between.id; });
            // Only anchors are listed when reading flat, one per cell.
            if (tag != GUMBO_TAG_A || (listed && !flat_)) {
                return Adoption::TooComplex;
            }
            Unlink(between);
        }
        // What lies between leaves the stack, and the anchor moves into a
        // clone right above the furthest block.
        Element clone = open_[*k];
        // The clone needs an id of its own, because entries find their element by id and not by
        // position, which the erase and insert below shift.
        clone.id = nextId_++;
        changed_ = true;
        // This removes the anchor and what lies between, at least one element, so the furthest
        // block slides down to index *k and the clone belongs at *k + 1. One element is added in
        // return, so the stack gets no deeper.
        open_.erase(open_.begin() + qsizetype(*k), open_.begin() + qsizetype(block));
        open_.insert(open_.begin() + qsizetype(*k) + 1, clone);
        formatting_[*e].element = clone.id;
    }
    return Adoption::Done;
}

void Limiter::Reconstruct() {
    // Renamed entries are on no stack, and passed over.
    size_t first = formatting_.size();
    // Walks back over the entries at the list's end that have no open element, stopping at a
    // marker or an open one. With a marker, an open i, then b and u both closed, `first` ends at 2
    // and b and u are to be reopened.
    while (first > 0 && !formatting_[first - 1].IsMarker() && formatting_[first - 1].element == 0) {
        --first;
    }
    // This also holds for an empty range. Returning here leaves changed_ alone, so the tag being
    // read can still be blanked.
    if (std::all_of(formatting_.begin() + qsizetype(first), formatting_.end(),
                    [](const Entry& entry) { return entry.renamed; })) {
        return;
    }
    const size_t count = size_t(std::count_if(
        formatting_.begin() + qsizetype(first), formatting_.end(),
        [](const Entry& entry) { return entry.tag != GUMBO_TAG_A && !entry.renamed; }));
    // Tested before the first clone is pushed, against the total for the whole page: a maxDepth_
    // of 100 allows 25600 clones. A flat reading has nothing to fall back on and goes on.
    if (!flat_ && clones_ + count > maxClones_) {
        restart_ = true;
        return;
    }
    clones_ += count;
    changed_ = true;
    // Oldest entry first, so that the clones nest in the order of the list. Linking each entry to
    // its clone makes the next call stop there instead of opening it again.
    for (size_t i = first; i < formatting_.size(); ++i) {
        Entry& entry = formatting_[i];
        if (entry.renamed) {
            continue;
        }
        open_.push_back(Element{entry.tag, {}, Space::Html, nextId_++});
        entry.element = open_.back().id;
    }
}

bool Limiter::Push(const Tag& t, Space space, bool marker, bool selectInTable) {
    // With maxDepth_ at 3 and three elements open, a fourth start tag is blanked, unless the same
    // tag has already popped or reopened something; then it goes through even at the limit.
    // Callers must heed the result, since nothing was opened on false.
    if (open_.size() >= maxDepth_ && !changed_) {
        BlankWithEnd(t);
        return false;
    }
    changed_ = true;
    // An HTML element that gives a mode outranks the one taken from a foreign element, and
    // CurrentMode goes back to reading the stack.
    if (space == Space::Html && GivesMode(t.tag)) {
        takenMode_.reset();
    }
    open_.push_back(
        Element{t.tag, space == Space::Html ? t.name : t.MatchedName(), space, nextId_++});
    open_.back().selectInTable = selectInTable;
    // The marker hides earlier entries from Reconstruct and LastEntryAfterMarker. It comes after
    // the depth test, so a blanked tag leaves no marker behind.
    if (marker) {
        formatting_.push_back(Entry{GUMBO_TAG_LAST, {}, 0});
    }
    return true;
}

bool Limiter::PushImplied(GumboTag tag) {
    // No tag of the page stands for an implied element, so there is nothing to blank here; the
    // caller has to deal with the refusal.
    if (open_.size() >= maxDepth_ && !changed_) {
        return false;
    }
    changed_ = true;
    takenMode_.reset();  // a table body, row or column group
    open_.push_back(Element{tag, gumbo_normalized_tagname(tag), Space::Html, nextId_++});
    return true;
}

// The entry stays on the list. Ids start at 1, so 0 matches no element and marks the entry as one
// to reopen.
void Limiter::Unlink(const Element& e) {
    for (Entry& entry : formatting_) {
        if (entry.element == e.id) {
            entry.element = 0;
        }
    }
}

// Closes the element at `index` and all above it: with five open, PopTo(3) leaves three. An index
// equal to the size pops nothing and leaves changed_ as it was, but still clears blanked_.
void Limiter::PopTo(size_t index) {
    changed_ = changed_ || open_.size() > index;
    while (open_.size() > index) {
        const Element& e = open_.back();
        if (IsFormatting(e.tag) && e.space == Space::Html) {
            Unlink(e);
        }
        if (e.space == Space::Html && GivesMode(e.tag)) {
            takenMode_.reset();
        }
        open_.pop_back();
    }
    // Elements opened inside the closed ones are closed with them.
    blanked_.clear();
}

void Limiter::CloseMarked(size_t index) {
    PopTo(index);
    ClearToLastMarker();
}

void Limiter::CloseJudgingMode(size_t index) {
    if (Is(open_[index], GUMBO_TAG_TEMPLATE)) {
        CloseMarked(index);
    } else {
        PopTo(index);
    }
    // Judged after the pop, on the elements that remain, and stored after it too, since PopTo may
    // reset takenMode_. If a table closes inside a foreignObject whose nearest mode-giving
    // ancestor is an SVG element named tr, the mode becomes Row.
    const TakenMode taken = ModeTakenFromForeign();
    takenMode_ = taken.mode;
    if (!taken.followed) {
        MissingElement();
    }
}

void Limiter::MissingElement() {
    // Read flat, no foreign element gives such a mode.
    if (!flat_) {
        restart_ = true;
    }
}

// Takes one element out of the middle and leaves those above it open. Unlike PopTo it keeps
// blanked_ and takenMode_, and an entry for the element stays listed without one.
void Limiter::Erase(size_t index) {
    changed_ = true;
    Unlink(open_[index]);
    open_.erase(open_.begin() + qsizetype(index));
}

void Limiter::ClearBackTo(Tags tags) {
    // The whole stack is searched before the first pop, so a missing element leaves it untouched,
    // and the loop below is sure to stop at a match.
    if (std::none_of(open_.begin(), open_.end(), [&](const Element& e) {
            return e.space == Space::Html && OneOf(e.tag, tags);
        })) {
        MissingElement();  // the parser would pop its body
        return;
    }
    while (!open_.empty() &&
           !(open_.back().space == Space::Html && OneOf(open_.back().tag, tags))) {
        PopTop();
    }
}

void Limiter::CloseParagraph() {
    if (const auto k = FindInScope(GUMBO_TAG_P, Scope::Button)) {
        PopTo(*k);
    }
}

void Limiter::CloseListItems(Tags tags) {
    // An open div, p or address does not shield the item, but another special element does: a new
    // li closes the li around a div, while one inside a nested ul leaves the outer li open.
    for (size_t k = open_.size(); k-- > 0;) {
        const Element& e = open_[k];
        if (e.space == Space::Html && OneOf(e.tag, tags)) {
            PopTo(k);
            return;
        }
        if (IsSpecial(e) && !Is(e, GUMBO_TAG_ADDRESS) && !Is(e, GUMBO_TAG_DIV) &&
            !Is(e, GUMBO_TAG_P)) {
            return;
        }
    }
}

// Stops at the first element without an implied end, or at `except`, which stays open for the
// caller to close.
void Limiter::PopImpliedEnds(GumboTag except) {
    while (!open_.empty() && open_.back().space == Space::Html && HasImpliedEnd(open_.back().tag) &&
           open_.back().tag != except) {
        PopTop();
    }
}

// The marker goes too. Without one the whole list is emptied; the elements themselves stay open.
void Limiter::ClearToLastMarker() {
    while (!formatting_.empty()) {
        const bool marker = formatting_.back().IsMarker();
        formatting_.pop_back();
        if (marker) {
            return;
        }
    }
}

Mode Limiter::CurrentMode() const {
    if (takenMode_) {
        return *takenMode_;
    }
    for (size_t k = open_.size(); k-- > 0;) {
        const Element& e = open_[k];
        // Foreign elements count here solely through takenMode_, which is set when the parser
        // judges its mode again.
        if (e.space != Space::Html) {
            continue;
        }
        switch (e.tag) {
            case GUMBO_TAG_SELECT:
                return e.selectInTable ? Mode::SelectInTable : Mode::Select;
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                return Mode::Cell;
            case GUMBO_TAG_TR:
                return Mode::Row;
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TFOOT:
                return Mode::TableBody;
            case GUMBO_TAG_CAPTION:
                return Mode::Caption;
            case GUMBO_TAG_COLGROUP:
                return Mode::ColumnGroup;
            case GUMBO_TAG_TABLE:
                return Mode::Table;
            case GUMBO_TAG_TEMPLATE:
                return e.templateMode;
            default:
                break;
        }
    }
    return Mode::Body;
}

// Whether the token goes by the rules of foreign content: the current node is
// an SVG or MathML element that does not take it as HTML.
bool Limiter::InForeignContent(const Tag* t) const {
    if (open_.empty() || open_.back().space == Space::Html) {
        return false;
    }
    const Element& top = open_.back();
    // Such an element takes its content as HTML, and an svg start tag directly in annotation-xml
    // is read by the HTML rules as well.
    if (IsHtmlIntegrationPoint(top) ||
        (t && t->tag == GUMBO_TAG_SVG && top.space == Space::MathMl &&
         top.tag == GUMBO_TAG_ANNOTATION_XML)) {
        return false;
    }
    // In a MathML text element such as mi, tags go by the HTML rules except mglyph and malignmark,
    // which stay MathML.
    return !IsMathTextIntegrationPoint(top) ||
           (t && (t->tag == GUMBO_TAG_MGLYPH || t->tag == GUMBO_TAG_MALIGNMARK));
}

// The parser judges its mode by the names of the open elements alone. (A
// template gives the mode of the last template opened, and none while no
// HTML template is open.)
Limiter::TakenMode Limiter::ModeTakenFromForeign() const {
    const auto templ = LastHtml(GUMBO_TAG_TEMPLATE);
    for (size_t k = open_.size(); k-- > 0;) {
        const Element& e = open_[k];
        if (!GivesMode(e.tag) || (!templ && e.tag == GUMBO_TAG_TEMPLATE)) {
            continue;
        }
        // An empty mode means that the HTML elements decide, as CurrentMode reads them.
        if (e.space == Space::Html) {
            return {};
        }
        switch (e.tag) {
            case GUMBO_TAG_SELECT:
                // A select counts as inside a table when an HTML table is open below it with no
                // HTML template in between.
                for (size_t j = k; j-- > 0;) {
                    if (Is(open_[j], GUMBO_TAG_TEMPLATE)) {
                        break;
                    }
                    if (Is(open_[j], GUMBO_TAG_TABLE)) {
                        return {Mode::SelectInTable};
                    }
                }
                return {Mode::Select};
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
                return {Mode::Cell};
            case GUMBO_TAG_TR:
                return {Mode::Row};
            case GUMBO_TAG_TBODY:
            case GUMBO_TAG_THEAD:
            case GUMBO_TAG_TFOOT:
                return {Mode::TableBody};
            case GUMBO_TAG_CAPTION:
                return {Mode::Caption};
            case GUMBO_TAG_COLGROUP:
                return {Mode::ColumnGroup};
            case GUMBO_TAG_TEMPLATE:
                // `templ` holds a value here, since the loop passes over templates while no HTML
                // one is open.
                return {open_[*templ].templateMode};
            default:
                return {std::nullopt, false};
        }
    }
    return {};
}

std::optional<size_t> Limiter::ForeignEndTagCloses(const std::string& name) const {
    if (name.empty()) {
        return std::nullopt;
    }
    // The first HTML element from the top ends the search, so an end tag cannot close a foreign
    // element beneath it.
    for (size_t k = open_.size(); k-- > 0 && open_[k].space != Space::Html;) {
        if (open_[k].name == name) {
            return k;
        }
    }
    return std::nullopt;
}

std::optional<size_t> Limiter::FindInScope(GumboTag tag, Scope scope) const {
    for (size_t k = open_.size(); k-- > 0;) {
        // Compared before the bound is tested, so an element that itself bounds the scope can
        // still be found.
        if (Is(open_[k], tag)) {
            return k;
        }
        if (Bounds(open_[k], scope)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<size_t> Limiter::FindHeadingInScope() const {
    for (size_t k = open_.size(); k-- > 0;) {
        // Headings match one another: an h2 end tag finds an open h1.
        if (open_[k].space == Space::Html && IsHeading(open_[k].tag)) {
            return k;
        }
        if (Bounds(open_[k], Scope::Default)) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<size_t> Limiter::IndexOf(std::uint32_t id) const {
    // Searched by id because positions shift when elements are erased or inserted; 0, an entry
    // without an element, finds nothing.
    for (size_t k = open_.size(); id != 0 && k-- > 0;) {
        if (open_[k].id == id) {
            return k;
        }
    }
    return std::nullopt;
}

std::optional<size_t> Limiter::LastHtml(GumboTag tag) const {
    for (size_t k = open_.size(); k-- > 0;) {
        if (Is(open_[k], tag)) {
            return k;
        }
    }
    return std::nullopt;
}

std::optional<size_t> Limiter::LastEntryAfterMarker(GumboTag tag) const {
    for (size_t i = formatting_.size(); i-- > 0 && !formatting_[i].IsMarker();) {
        if (formatting_[i].tag == tag) {
            return i;
        }
    }
    return std::nullopt;
}

size_t Limiter::LiveEntries() const {
    // Counts the whole list, across markers, including entries whose element is closed at the
    // moment, since those can be reopened.
    return size_t(std::count_if(formatting_.begin(), formatting_.end(), [](const Entry& entry) {
        return !entry.IsMarker() && entry.tag != GUMBO_TAG_A;
    }));
}

}  // namespace platform::nesting
