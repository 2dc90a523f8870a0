#include "platform/html/NestingLimit.h"

#include "platform/html/HtmlChars.h"
#include "platform/html/NestingLimiter.h"

namespace platform {

namespace nesting {

namespace {

using html::IsAlpha;
using html::IsSpace;

// The first letter of a renamed SVG or MathML element: the parser knows no
// tag of that name ("xr", "xelect", ...), so that it gives no mode.
constexpr char kRenamedLetter = 'x';

}  // namespace

std::optional<QByteArray> Limiter::Run() {
    const QByteArrayView text(lower_);
    const qsizetype size = text.size();
    qsizetype pos = 0;
    qsizetype textFrom = 0;            // where text not yet handed to Text() begins
    qsizetype droppedEndTagUpTo = -1;  // where the last "</>" ends
    splitting_ = pieceBytes_ > 0 && !text.contains("<frameset");
    mentionsDoctype_ = splitting_ && text.contains("<!doctype");
    while (!restart_ && (pos = text.indexOf('<', pos)) >= 0) {
        if (pos > textFrom) {
            Text(textFrom, pos);
        }
        textFrom = pos;
        const QByteArrayView rest = text.sliced(pos);
        if (rest.startsWith("<!--")) {
            pos = textFrom = markup::CommentEnd(text, pos);
            if (pos < 0) {
                break;
            }
            continue;
        }
        const bool endTag = rest.startsWith("</");
        const qsizetype nameAt = pos + (endTag ? 2 : 1);
        if (nameAt >= size || !IsAlpha(text[nameAt])) {
            if (rest.size() < 2 || (!endTag && rest[1] != '!' && rest[1] != '?')) {
                ++pos;  // a '<' that is text
                continue;
            }
            if (rest.startsWith("</>")) {
                // Dropped by the tokenizer, but this parser then takes it for
                // the start of the next token's source: of the text, the
                // comment or the tag that follows.
                pos = textFrom = droppedEndTagUpTo = pos + 3;
                continue;
            }
            const bool cdata = !open_.empty() && open_.back().space != Space::Html &&
                               QByteArrayView(html_).sliced(pos).startsWith("<![CDATA[");
            const Mode mode = CurrentMode();
            const bool inTable =
                mode == Mode::Table || mode == Mode::TableBody || mode == Mode::Row;
            const qsizetype gt = cdata ? text.indexOf("]]>", pos) + 2 : text.indexOf('>', pos + 1);
            if (gt < 2) {
                break;
            }
            if (cdata && inTable) {
                // Text of foreign content only, and this parser trips over
                // its own assertion on it inside a table: blanks instead.
                std::fill(out_.begin() + pos, out_.begin() + gt + 1, ' ');
                pos = gt + 1;
                continue;
            }
            if (rest.startsWith("<!doctype") && !seenContent_) {
                quirks_ =
                    markup::DoctypeQuirks(QByteArrayView(html_).sliced(pos + 9, gt - pos - 9));
                doctype_ = QByteArrayView(html_).sliced(pos, gt + 1 - pos);
                seenContent_ = true;
            }
            pos = textFrom = gt + 1;
            continue;
        }
        qsizetype at = nameAt;
        while (at < size && !IsSpace(text[at]) && text[at] != '/' && text[at] != '>') {
            ++at;
        }
        Tag t{gumbo_tagn_enum(text.constData() + nameAt, unsigned(at - nameAt)),
              std::string(text.constData() + nameAt, size_t(at - nameAt)),
              pos,
              0,
              {},
              false};
        t.afterDroppedEndTag = pos == droppedEndTagUpTo;
        const qsizetype gt = markup::TagEnd(text, at, t.selfClosing);
        if (gt < 0) {
            break;  // a tag cut off by the end of the page holds nothing
        }
        t.end = gt;
        t.attributes = QByteArrayView(html_).sliced(at, gt + 1 - at);
        seenContent_ = true;
        pos = textFrom = gt + 1;
        const bool maySplit = splitting_ && MaySplitBefore(t, endTag);
        if (endTag && (t.tag == GUMBO_TAG_BODY || t.tag == GUMBO_TAG_HTML)) {
            bodyClosed_ = true;
        }
        const Reading reading = flat_    ? Flatten(t, endTag)
                                : endTag ? Reading::EndTag
                                         : Reading::StartTag;
        if (reading == Reading::Nothing) {
            continue;
        }
        const After after = ReadTag(t, reading == Reading::EndTag);
        if (maySplit && reading == Reading::StartTag) {
            NoteSplit(t, after);
        }
        if (after == After::PlainText) {
            break;
        }
        if (after == After::Markup) {
            continue;
        }
        // The text up to the element's end tag, and that end tag, which the
        // parser takes as the end of the text.
        pos = after == After::ScriptText ? markup::ScriptEnd(text, pos)
                                         : markup::RawTextEnd(text, pos, t.name);
        if (pos < 0) {
            break;
        }
        bool selfClosing = false;
        pos = markup::TagEnd(text, pos + 2 + qsizetype(t.name.size()), selfClosing);
        if (pos < 0) {
            break;
        }
        pos = textFrom = pos + 1;
    }
    if (restart_) {
        return std::nullopt;
    }
    return out_;
}

After Limiter::ReadTag(const Tag& t, bool endTag) {
    if (endTag) {
        EndTag(t);
        return After::Markup;
    }
    return StartTag(t);
}

void Limiter::Text(qsizetype from, qsizetype to) {
    const QByteArrayView text = QByteArrayView(lower_).sliced(from, to - from);
    const bool blank = std::all_of(text.begin(), text.end(), IsSpace);
    if (!blank) {
        seenContent_ = bodyStarted_ = true;
    }
    if (frameset_ || InForeignContent(nullptr)) {
        return;
    }
    switch (CurrentMode()) {
        case Mode::Select:
        case Mode::SelectInTable:
            return;
        case Mode::ColumnGroup:
            if (blank || !Is(open_.back(), GUMBO_TAG_COLGROUP)) {
                return;
            }
            PopTop();  // text leaves the column group for the table
            break;
        case Mode::Table:
        case Mode::TableBody:
        case Mode::Row:
            if (blank) {
                return;
            }
            break;
        default:
            break;
    }
    Reconstruct();
}

bool Limiter::MaySplitBefore(const Tag& t, bool endTag) const {
    return !endTag && !IsHeadTag(t.tag) && !t.afterDroppedEndTag && !bodyClosed_ &&
           (!doctype_.isEmpty() || !mentionsDoctype_) && open_.empty() && formatting_.empty() &&
           !hasForm_ && !takenMode_ && !frameset_ &&
           t.begin - (splits_.empty() ? 0 : splits_.back()) >= pieceBytes_;
}

void Limiter::NoteSplit(const Tag& t, After after) {
    // An element opened ends the text before it, as it does at the start of
    // a piece; a tag the parser drops would not.
    if (after == After::Markup && changed_ && !blankedTag_ && !restart_ && !open_.empty()) {
        splits_.push_back(t.begin);
    }
}

void Limiter::Blank(const Tag& t) {
    if (changed_) {
        return;  // the parser ignores it after what it did already
    }
    std::fill(out_.begin() + t.begin, out_.begin() + t.end + 1, ' ');
    blankedTag_ = true;
}

void Limiter::BlankWithEnd(const Tag& t) {
    if (!changed_) {
        Blank(t);
        // The parser may close a template's element before its end tag (an
        // SVG one, where a tag breaks out), and that end tag then closes a
        // template the page kept, whose content holds no anchors: it stays,
        // and at worst closes such a template early.
        if (t.tag != GUMBO_TAG_TEMPLATE) {
            ++blanked_[t.name];
        }
    }
}

Limiter::Reading Limiter::Flatten(Tag& t, bool endTag) {
    if (IsFormatting(t.tag) && t.tag != GUMBO_TAG_A) {
        t.formatting = t.tag;
        Rename(t);
        return endTag ? FlatFormattingEndTag(t) : Reading::StartTag;
    }
    // Read flat, the page is read for the last time, so that the parser must
    // not take from an SVG or MathML element a mode that would have it look
    // for an element that is not open. Renamed with its end tags, such an
    // element stays what it is to everything else.
    if (GivesMode(t.tag) && !GivesFollowedMode(t.tag) && !frameset_) {
        if (endTag) {
            std::string renamed = t.MatchedName();
            if (!renamed.empty()) {
                renamed.front() = kRenamedLetter;
            }
            if (ForeignEndTagCloses(renamed)) {
                Rename(t);
            }
        } else if (InForeignContent(&t) && !BreaksOutOfForeignContent(t)) {
            Rename(t);
        }
    }
    return endTag ? Reading::EndTag : Reading::StartTag;
}

Limiter::Reading Limiter::FlatFormattingEndTag(Tag& t) {
    const bool startBlanked = blanked_.contains(t.name) && blanked_.at(t.name) > 0;
    const bool closesCurrent =
        !open_.empty() && open_.back().space == Space::Html && open_.back().name == t.name;
    // A foreign element of its name, as an SVG font, is closed by the rules
    // of foreign content; a template without content, or a column group,
    // takes the end tag by rules of its own.
    if (startBlanked || closesCurrent || ForeignEndTagCloses(t.MatchedName()) ||
        CurrentMode() == Mode::Template || CurrentMode() == Mode::ColumnGroup) {
        return Reading::EndTag;
    }
    const auto e = LastEntryAfterMarker(t.formatting);
    if (!e) {
        // The adoption agency finds nothing to close and the parser ignores
        // the tag, where the renamed one would close any element of a name it
        // does not know.
        std::fill(out_.begin() + t.begin, out_.begin() + t.end + 1, ' ');
        return Reading::Nothing;
    }
    if (ClosesForeignRun()) {
        formatting_.erase(formatting_.begin() + qsizetype(*e));
        BreakOut(t);
        return Reading::StartTag;
    }
    return Reading::EndTag;
}

bool Limiter::ClosesForeignRun() const {
    if (frameset_ || open_.empty() || open_.back().space == Space::Html) {
        return false;
    }
    for (size_t k = open_.size(); k-- > 0 && open_[k].space != Space::Html;) {
        if (Bounds(open_[k], Scope::Default)) {
            return false;  // the formatting element is out of scope
        }
    }
    return true;
}

void Limiter::BreakOut(Tag& t) {
    // "<br" and blanks up to the '>': no shorter end tag than "</b>" exists.
    std::fill(out_.begin() + t.begin, out_.begin() + t.end, ' ');
    std::copy_n("<br", 3, out_.begin() + t.begin);
    t.tag = GUMBO_TAG_BR;
    t.name = "br";
    t.attributes = {};
    t.selfClosing = false;
}

void Limiter::Rename(Tag& t) {
    const bool endTag = out_[t.begin + 1] == '/';
    const qsizetype nameAt = t.begin + (endTag ? 2 : 1);
    if (GivesMode(t.tag)) {
        // A foreign element, which end tags match by name: each keeps a
        // name of its own.
        out_[nameAt] = kRenamedLetter;
        t.name.front() = kRenamedLetter;
        t.tag = GUMBO_TAG_UNKNOWN;
        return;
    }
    // Renamed to a name it does not know, it would be closed by the end tag
    // of any such name, as this parser takes them all for one; "q" has no
    // rules of its own. A start tag that breaks out of SVG or MathML takes
    // the name of an element that breaks out as it does, or it would stay in
    // the foreign element, and the anchors after it with it.
    const std::string name = endTag || !InForeignContent(&t) || !BreaksOutOfForeignContent(t) ? "q"
                             : t.name.size() < 3                                              ? "p"
                             : t.name.size() < 4 ? "var"
                                                 : "span";
    std::fill(out_.begin() + nameAt, out_.begin() + nameAt + qsizetype(t.name.size()), ' ');
    std::copy(name.begin(), name.end(), out_.begin() + nameAt);
    t.tag = gumbo_tag_enum(name.c_str());
    t.name = name;
}

}  // namespace nesting

QByteArray LimitNesting(const QByteArray& html, int maxDepth) {
    return LimitNestingInPieces(html, maxDepth, 0).limited;
}

LimitedPage LimitNestingInPieces(const QByteArray& html, int maxDepth, qsizetype pieceBytes) {
    nesting::Limiter asWritten(html, maxDepth, false, pieceBytes);
    if (auto limited = asWritten.Run()) {
        return {*std::move(limited), asWritten.Splits(), asWritten.Doctype().toByteArray()};
    }
    nesting::Limiter flat(html, maxDepth, true, pieceBytes);
    QByteArray limited = *flat.Run();  // read flat, a page is always read
    return {std::move(limited), flat.Splits(), flat.Doctype().toByteArray()};
}

}  // namespace platform
