/*
 * Reads page markup byte by byte as an HTML tokenizer would, copying nothing: results are offsets
 * or views into the given text, and -1 means the text ran out first. WalkTag is the state machine
 * for attributes, run by TagEnd just to reach the '>' and by FindAttribute to pick out a value.
 * CommentEnd, RawTextEnd and ScriptEnd find where text that holds no ordinary tags stops; the last
 * two return the start of the end tag, so that it can still be read as a tag. DoctypeQuirks works
 * on a doctype's text alone. No state is kept between calls.
 */
#include "platform/html/MarkupTokens.h"

#include "platform/html/HtmlChars.h"

namespace platform::markup {

namespace {

using html::IsSpace;

// The tokenizer's states inside a tag, after its name.
enum class InTag {
    BeforeName,
    Name,
    AfterName,
    BeforeValue,
    DoubleQuoted,
    SingleQuoted,
    Unquoted,
    AfterQuoted,
    SelfClosing,
};

// One attribute as the tokenizer reads it.
struct Attribute {
    // Both views point into the walked text and live no longer than it. The value comes without
    // its quotes, and is empty for `a` just as for `a=""`.
    QByteArrayView name;
    QByteArrayView value;
};

// Walks the attributes of a tag from `at` to its '>' and hands each one to
// `found`; returns the position of the '>' or -1.
template <typename Found>
qsizetype WalkTag(QByteArrayView text, qsizetype at, bool& selfClosing, Found found) {
    const qsizetype size = text.size();
    InTag state = InTag::BeforeName;
    qsizetype nameBegin = 0;
    qsizetype nameEnd = 0;
    qsizetype valueBegin = 0;
    const auto finish = [&](qsizetype valueEnd) {
        found(Attribute{text.sliced(nameBegin, nameEnd - nameBegin),
                        text.sliced(valueBegin, valueEnd - valueBegin)});
    };
    // Without this reset valueBegin would still hold the start of an earlier attribute's value,
    // and the view would run from there to the end of this name.
    const auto noValue = [&] {
        valueBegin = nameEnd;
        finish(nameEnd);
    };
    selfClosing = false;
    for (; at < size; ++at) {
        const char c = text[at];
        switch (state) {
            case InTag::BeforeName:
                if (IsSpace(c)) {
                    break;
                }
                if (c == '/') {
                    state = InTag::SelfClosing;
                } else if (c == '>') {
                    return at;
                } else {
                    // Anything else starts a name, even a quote: in `<a "b">` the attribute is
                    // named `"b"`, quotes included, so a stray quote cannot hide the '>' that ends
                    // the tag.
                    nameBegin = at;
                    state = InTag::Name;
                }
                break;
            case InTag::Name:
                if (IsSpace(c) || c == '/' || c == '=' || c == '>') {
                    nameEnd = at;
                    if (c == '=') {
                        state = InTag::BeforeValue;
                    } else if (IsSpace(c)) {
                        state = InTag::AfterName;  // a value may still follow
                    } else {
                        noValue();
                        if (c == '>') {
                            return at;
                        }
                        state = InTag::SelfClosing;
                    }
                }
                break;
            case InTag::AfterName:
                if (IsSpace(c)) {
                    break;
                }
                if (c == '=') {
                    state = InTag::BeforeValue;
                    break;
                }
                // No '=' came after the space, so the waiting name is complete: in `a b=1` the 'b'
                // reports `a` without a value and then begins a name itself.
                noValue();
                if (c == '/') {
                    state = InTag::SelfClosing;
                } else if (c == '>') {
                    return at;
                } else {
                    nameBegin = at;
                    state = InTag::Name;
                }
                break;
            case InTag::BeforeValue:
                if (IsSpace(c)) {
                    break;
                }
                if (c == '"' || c == '\'') {
                    valueBegin = at + 1;
                    state = c == '"' ? InTag::DoubleQuoted : InTag::SingleQuoted;
                } else if (c == '>') {
                    // `a=>` ends the tag here with an empty value.
                    valueBegin = at;
                    finish(at);
                    return at;
                } else {
                    valueBegin = at;
                    state = InTag::Unquoted;
                }
                break;
            case InTag::DoubleQuoted:
            case InTag::SingleQuoted:
                // The two quoted states share this code, and the state tells which quote closes. A
                // '>' or the other kind of quote inside the value is plain text.
                if (c == (state == InTag::DoubleQuoted ? '"' : '\'')) {
                    finish(at);
                    state = InTag::AfterQuoted;
                }
                break;
            case InTag::Unquoted:
                // A '/' is part of an unquoted value, so `href=a/>` gives the value `a/` and
                // leaves selfClosing false.
                if (IsSpace(c) || c == '>') {
                    finish(at);
                    if (c == '>') {
                        return at;
                    }
                    state = InTag::BeforeName;
                }
                break;
            case InTag::AfterQuoted:
                if (c == '>') {
                    return at;
                }
                state = c == '/' ? InTag::SelfClosing : InTag::BeforeName;
                if (!IsSpace(c) && c != '/') {
                    // The loop's ++at cancels this step back. In `a="1"b="2"` the 'b' right after
                    // the quote is therefore read a second time, now in BeforeName, and is not
                    // lost from the name.
                    --at;  // read again as the start of the next attribute
                }
                break;
            case InTag::SelfClosing:
                if (c == '>') {
                    selfClosing = true;
                    return at;
                }
                // A '/' without '>' right after it merely separates: `a/b` holds the two
                // attributes `a` and `b`. The character is read again, since it may start a name.
                state = InTag::BeforeName;
                --at;
                break;
        }
    }
    // Attributes completed before the text ran out have already been handed to `found`; one still
    // being read has not.
    return -1;
}

// Whether "</name" at `pos` is followed by what ends a tag name.
bool EndTagAt(QByteArrayView text, qsizetype pos, QByteArrayView name) {
    // The order matters: sliced(pos + 2) is within the text only once "</" has matched. The
    // comparison is exact, so the text must be in lower case like the name.
    if (!text.sliced(pos).startsWith("</") || !text.sliced(pos + 2).startsWith(name)) {
        return false;
    }
    const qsizetype after = pos + 2 + name.size();
    return after < text.size() &&
           (IsSpace(text[after]) || text[after] == '/' || text[after] == '>');
}

// Whether the letters at `pos` spell "script" and end there the way a tag
// name ends.
bool ScriptNameAt(QByteArrayView text, qsizetype pos) {
    // Six is the length of "script". The character after it must exist and end the name, so
    // `<scripts>` does not count.
    const qsizetype after = pos + 6;
    return text.sliced(pos).startsWith("script") && after < text.size() &&
           (IsSpace(text[after]) || text[after] == '/' || text[after] == '>');
}

}  // namespace

qsizetype TagEnd(QByteArrayView text, qsizetype at, bool& selfClosing) {
    return WalkTag(text, at, selfClosing, [](const Attribute&) {});
}

qsizetype CommentEnd(QByteArrayView text, qsizetype pos) {
    const qsizetype size = text.size();
    // Steps over the four characters of "<!--".
    qsizetype at = pos + 4;
    // "<!-->" and "<!--->" are whole comments.
    if (at < size && text[at] == '>') {
        return at + 1;
    }
    if (at + 1 < size && text[at] == '-' && text[at + 1] == '>') {
        return at + 2;
    }
    // Otherwise the comment ends at "-->" or "--!>".
    for (qsizetype dash = text.indexOf("--", at); dash >= 0; dash = text.indexOf("--", dash + 1)) {
        qsizetype after = dash + 2;
        // A longer run of dashes still closes the comment. In `<!--a--->` the first "--" is at 5,
        // `after` moves from 7 to 8 where the '>' is, and 9 is returned.
        while (after < size && text[after] == '-') {
            ++after;
        }
        if (after < size && text[after] == '>') {
            return after + 1;
        }
        if (after + 1 < size && text[after] == '!' && text[after + 1] == '>') {
            return after + 2;
        }
    }
    return -1;
}

qsizetype RawTextEnd(QByteArrayView text, qsizetype pos, QByteArrayView name) {
    for (pos = text.indexOf("</", pos); pos >= 0; pos = text.indexOf("</", pos + 1)) {
        // The whole name must match: for "title", `</titles>` is passed over as text. The result
        // is the offset of the '<', not of what follows the tag.
        if (EndTagAt(text, pos, name)) {
            return pos;
        }
    }
    return -1;
}

// Follows three states: in Data and Escaped "</script" ends the script, while in DoubleEscaped it
// only leads back to Escaped. In `<!--<script></script></script>` the first end tag is therefore
// text and the second one is returned. A "-->" leads back to Data from either escaped state.
qsizetype ScriptEnd(QByteArrayView text, qsizetype pos) {
    enum class State { Data, Escaped, DoubleEscaped };
    State state = State::Data;
    const qsizetype size = text.size();
    for (; pos < size; ++pos) {
        const QByteArrayView rest = text.sliced(pos);
        switch (state) {
            case State::Data:
                if (EndTagAt(text, pos, "script")) {
                    return pos;
                }
                if (rest.startsWith("<!--")) {
                    // Its dashes also count towards a "-->" right after it.
                    state = State::Escaped;
                    // With the loop's own step this moves two characters, onto the first dash. In
                    // `<!-->` the next round then sees "-->" and returns to Data.
                    pos += 1;
                }
                break;
            case State::Escaped:
                if (rest.startsWith("-->")) {
                    state = State::Data;
                    pos += 2;
                } else if (EndTagAt(text, pos, "script")) {
                    return pos;
                } else if (rest.startsWith("<") && ScriptNameAt(text, pos + 1)) {
                    state = State::DoubleEscaped;
                    // Six here and one from the loop pass the seven characters of "<script"; the
                    // seven below do the same for the eight of "</script".
                    pos += 6;
                }
                break;
            case State::DoubleEscaped:
                if (rest.startsWith("-->")) {
                    state = State::Data;
                    pos += 2;
                } else if (rest.startsWith("</") && ScriptNameAt(text, pos + 2)) {
                    state = State::Escaped;
                    pos += 7;
                }
                break;
        }
    }
    return -1;
}

Quirks DoctypeQuirks(QByteArrayView doctype) {
    qsizetype at = 0;
    const qsizetype size = doctype.size();
    const auto skipSpace = [&] {
        while (at < size && IsSpace(doctype[at])) {
            ++at;
        }
    };
    // A quoted identifier; nothing when the quote is missing or not closed,
    // which makes the tokenizer force quirks mode.
    const auto quoted = [&]() -> std::optional<QByteArrayView> {
        skipSpace();
        if (at >= size || (doctype[at] != '"' && doctype[at] != '\'')) {
            return std::nullopt;
        }
        // The closing quote must be the same character as the opening one, so an identifier may
        // contain the other kind. An empty identifier is a valid result, distinct from nothing.
        const qsizetype close = doctype.indexOf(doctype[at], at + 1);
        if (close < 0) {
            return std::nullopt;
        }
        const QByteArrayView id = doctype.sliced(at + 1, close - at - 1);
        at = close + 1;
        return id;
    };
    skipSpace();
    const qsizetype nameBegin = at;
    while (at < size && !IsSpace(doctype[at])) {
        ++at;
    }
    if (doctype.sliced(nameBegin, at - nameBegin).compare("html", Qt::CaseInsensitive) != 0) {
        return Quirks::Yes;
    }
    skipSpace();
    if (at >= size) {
        return Quirks::No;
    }
    // "public" and "system" both have six letters, so one slice serves both comparisons. The
    // minimum keeps it within a shorter rest, which then matches neither and gives quirks mode.
    const QByteArrayView keyword = doctype.sliced(at).first(std::min<qsizetype>(6, size - at));
    std::optional<QByteArrayView> publicId;
    std::optional<QByteArrayView> systemId;
    at += keyword.size();
    if (keyword.compare("public", Qt::CaseInsensitive) == 0) {
        publicId = quoted();
        if (!publicId) {
            return Quirks::Yes;
        }
        skipSpace();
        // A public identifier may stand alone, but any text after it must be a quoted system
        // identifier.
        if (at < size) {
            systemId = quoted();
            if (!systemId) {
                return Quirks::Yes;
            }
        }
    } else if (keyword.compare("system", Qt::CaseInsensitive) == 0) {
        systemId = quoted();
        if (!systemId) {
            return Quirks::Yes;
        }
    } else {
        return Quirks::Yes;
    }
    // This parser compares the public identifier whole with the list of
    // quirky prefixes, all of which end in "//", and with a few exact ones.
    if (publicId && (publicId->endsWith("//") || *publicId == "HTML" ||
                     *publicId == "-/W3C/DTD HTML 4.0 Transitional/EN")) {
        // This answer comes before the system identifier is looked at, so a public one ending in
        // "//" gives Unsure whatever follows it.
        return Quirks::Unsure;
    }
    if (systemId && *systemId == "http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd") {
        return Quirks::Yes;
    }
    return Quirks::No;
}

std::optional<QByteArrayView> FindAttribute(QByteArrayView attributes, QByteArrayView name,
                                            bool& hasReference) {
    std::optional<QByteArrayView> value;
    bool selfClosing = false;
    // An unquoted value or a bare name is reported only when a later character ends it, so the
    // given text must include the tag's '>'. Without it the `x` of ` href=x` would be missed.
    WalkTag(attributes, 0, selfClosing, [&](const Attribute& attribute) {
        if (!value && attribute.name.compare(name, Qt::CaseInsensitive) == 0) {
            value = attribute.value;
        }
    });
    // Set on each call, to false when the attribute is missing. A bare '&' is enough, whether or
    // not a real reference follows.
    hasReference = value && value->contains('&');
    return value;
}

}  // namespace platform::markup
