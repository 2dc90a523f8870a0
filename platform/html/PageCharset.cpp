/*
 * Finds the character set of a fetched page and decodes its bytes to text. Sources are tried in a
 * fixed order, each one only when those before it gave no usable name: byte-order mark,
 * Content-Type header, a meta element near the start, and last a guess from the bytes themselves.
 * An empty QByteArray means "nothing found" between these steps. The guess yields a name for any
 * input, so a caller gets one even for an empty page. No state is kept between calls.
 */
#include "platform/html/PageCharset.h"

#include <QByteArrayView>
#include <QStringDecoder>

#include "platform/html/HtmlChars.h"

namespace platform {

namespace {

using html::IsAlpha;
using html::IsSpace;

// How far into the page a <meta> declaration is looked for.
constexpr qsizetype kPrescanBytes = 4096;

// Also refuses the empty name, so that the result of a failed lookup can be passed in as it is.
bool IsKnown(const QByteArray& name) {
    return !name.isEmpty() && QStringDecoder(name.constData()).isValid();
}

// `pos` must not lie past the end of `text`, as sliced() requires; the match is case-sensitive.
bool StartsAt(const QByteArray& text, qsizetype pos, QByteArrayView what) {
    return QByteArrayView(text).sliced(pos).startsWith(what);
}

// Names the UTF-16 byte order outright, since the mark settles it: FF FE is little-endian, FE FF
// big-endian.
QByteArray BomCharset(const QByteArray& body) {
    if (body.startsWith("\xEF\xBB\xBF")) {
        return "UTF-8";
    }
    if (body.startsWith("\xFF\xFE")) {
        return "UTF-16LE";
    }
    if (body.startsWith("\xFE\xFF")) {
        return "UTF-16BE";
    }
    return {};
}

// The value of the charset parameter in a Content-Type value, lower case.
QByteArray CharsetParameter(const QByteArray& value) {
    const QByteArray text = value.toLower();
    // A "charset" without '=' after it is passed over: in "charset; charset=utf-8" the search
    // resumes at the ';' and finds the second one. `pos` is by then at least 7 further on, so the
    // loop ends.
    for (qsizetype at = text.indexOf("charset"); at >= 0; at = text.indexOf("charset", at)) {
        qsizetype pos = at + 7;
        while (pos < text.size() && IsSpace(text[pos])) {
            ++pos;
        }
        if (pos >= text.size() || text[pos] != '=') {
            at = pos;
            continue;
        }
        ++pos;
        while (pos < text.size() && IsSpace(text[pos])) {
            ++pos;
        }
        // Inside quotes a ';' or a blank does not end the value. Without the closing quote the
        // result is empty, which IsKnown() turns down.
        if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
            const qsizetype end = text.indexOf(text[pos], pos + 1);
            return end < 0 ? QByteArray() : text.mid(pos + 1, end - pos - 1).trimmed();
        }
        qsizetype end = pos;
        while (end < text.size() && !IsSpace(text[end]) && text[end] != ';') {
            ++end;
        }
        return text.mid(pos, end - pos);
    }
    return {};
}

struct Attribute {
    QByteArray name;
    QByteArray value;
};

// Reads the attribute at `pos` inside a tag; false at the tag's end.
bool NextAttribute(const QByteArray& text, qsizetype& pos, Attribute& attribute) {
    const qsizetype size = text.size();
    while (pos < size && (IsSpace(text[pos]) || text[pos] == '/')) {
        ++pos;
    }
    if (pos >= size || text[pos] == '>') {
        return false;
    }
    attribute = {};
    // A '=' in first place belongs to the name, as in the HTML standard: "=a=b" gives the name
    // "=a" and the value "b". It also ensures that the name takes at least one character, so each
    // call moves `pos` on.
    while (pos < size && !IsSpace(text[pos]) && text[pos] != '/' && text[pos] != '>' &&
           (text[pos] != '=' || attribute.name.isEmpty())) {
        attribute.name += text[pos++];
    }
    attribute.name = attribute.name.toLower();
    while (pos < size && IsSpace(text[pos])) {
        ++pos;
    }
    if (pos >= size || text[pos] != '=') {
        return true;
    }
    ++pos;
    while (pos < size && IsSpace(text[pos])) {
        ++pos;
    }
    if (pos < size && (text[pos] == '"' || text[pos] == '\'')) {
        const qsizetype end = text.indexOf(text[pos], pos + 1);
        // An unclosed quote swallows the rest of the text, so the tag ends here and this attribute
        // is not reported.
        if (end < 0) {
            pos = size;
            return false;
        }
        attribute.value = text.mid(pos + 1, end - pos - 1).toLower();
        pos = end + 1;
        return true;
    }
    const qsizetype start = pos;
    // A '/' does not end an unquoted value: href=/x/y gives "/x/y".
    while (pos < size && !IsSpace(text[pos]) && text[pos] != '>') {
        ++pos;
    }
    attribute.value = text.mid(start, pos - start).toLower();
    return true;
}

// The character set that a <meta> element names, with the tags and comments
// before it stepped over as an HTML parser would read them.
QByteArray MetaCharset(const QByteArray& head) {
    const qsizetype size = head.size();
    qsizetype pos = 0;
    Attribute attribute;
    while (pos < size) {
        if (head[pos] != '<') {
            pos = head.indexOf('<', pos);  // all that is read here starts there
            if (pos < 0) {
                break;
            }
        }
        if (StartsAt(head, pos, "<!--")) {
            // The search starts at the comment's own dashes, so that "<!-->" counts as a complete
            // comment.
            const qsizetype end = head.indexOf("-->", pos + 2);
            if (end < 0) {
                break;
            }
            pos = end + 3;
        } else if (head[pos] == '<' && pos + 1 < size && IsAlpha(head[pos + 1])) {
            qsizetype nameEnd = pos + 1;
            while (nameEnd < size && !IsSpace(head[nameEnd]) && head[nameEnd] != '/' &&
                   head[nameEnd] != '>') {
                ++nameEnd;
            }
            const bool meta = head.mid(pos + 1, nameEnd - pos - 1).toLower() == "meta";
            pos = nameEnd;
            QByteArray charset;
            QByteArray content;
            bool contentType = false;
            // Attributes are read for every tag, not just meta, so that a '>' or a "<meta" inside
            // a quoted value is not taken for markup.
            while (NextAttribute(head, pos, attribute)) {
                if (attribute.name == "charset" && charset.isEmpty()) {
                    charset = attribute.value.trimmed();
                } else if (attribute.name == "http-equiv") {
                    contentType = attribute.value.trimmed() == "content-type";
                } else if (attribute.name == "content" && content.isEmpty()) {
                    content = attribute.value;
                }
            }
            // Steps over the '>' at which NextAttribute() stopped. When the text ran out instead,
            // `pos` becomes size + 1, which ends the outer loop too.
            ++pos;
            if (!meta) {
                continue;
            }
            // Chosen after the whole tag is read, so `content` may come before `http-equiv`. A
            // charset attribute wins over both, and a label that is not known leaves the search
            // running to the next meta.
            QByteArray label = !charset.isEmpty() ? charset
                               : contentType      ? CharsetParameter(content)
                                                  : QByteArray();
            // Bytes that read as ASCII markup here cannot be UTF-16.
            if (label.startsWith("utf-16")) {
                label = "utf-8";
            }
            if (IsKnown(label)) {
                return label;
            }
        } else if (StartsAt(head, pos, "</") || StartsAt(head, pos, "<!") ||
                   StartsAt(head, pos, "<?")) {
            const qsizetype end = head.indexOf('>', pos + 2);
            if (end < 0) {
                break;
            }
            pos = end + 1;
        } else {
            ++pos;
        }
    }
    return {};
}

// ISO-2022-JP is a 7-bit encoding, so one byte from 0x80 up rules it out. The two sequences are
// its escapes into the two-byte kanji sets.
bool HasIso2022JpEscapes(const QByteArray& body) {
    for (const char c : body) {
        if (uchar(c) >= 0x80) {
            return false;
        }
    }
    return body.contains("\x1B$B") || body.contains("\x1B$@");
}

bool IsValidUtf8(const QByteArray& body) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() only returns an object that converts on demand; storing it in a QString runs the
    // decoder, and hasError() has nothing to report before that.
    const QString text = decoder.decode(body);
    return !decoder.hasError();
}

// How well a double-byte encoding reads the bytes: sequences it cannot read,
// then characters of everyday Japanese text (punctuation, kana, the common
// kanji) that it finds.
struct Reading {
    qsizetype invalid = 0;
    qsizetype common = 0;

    // Unreadable sequences weigh first, and common characters only break a tie: 0 invalid with 1
    // common beats 1 invalid with 50 common. Equal readings are not better.
    bool BetterThan(const Reading& other) const {
        return invalid != other.invalid ? invalid < other.invalid : common > other.common;
    }
};

bool InRange(uchar c, uchar low, uchar high) {
    return c >= low && c <= high;
}

Reading ReadAsShiftJis(const QByteArray& body) {
    Reading reading;
    const qsizetype size = body.size();
    for (qsizetype i = 0; i < size;) {
        const uchar lead = uchar(body[i]);
        // One-byte characters: ASCII and half-width katakana.
        if (lead < 0x80 || InRange(lead, 0xA1, 0xDF)) {
            ++i;
            continue;
        }
        // A lead byte at the very end gets the trail 0, which is in neither trail range and so
        // counts as invalid.
        const uchar trail = i + 1 < size ? uchar(body[i + 1]) : 0;
        if ((InRange(lead, 0x81, 0x9F) || InRange(lead, 0xE0, 0xFC)) &&
            (InRange(trail, 0x40, 0x7E) || InRange(trail, 0x80, 0xFC))) {
            if (InRange(lead, 0x81, 0x83) || InRange(lead, 0x88, 0x9F)) {
                ++reading.common;
            }
            i += 2;
        } else {
            // Moves on by one byte only, so that the byte after a bad lead is judged as a lead
            // itself.
            ++reading.invalid;
            ++i;
        }
    }
    return reading;
}

Reading ReadAsEucJp(const QByteArray& body) {
    Reading reading;
    const qsizetype size = body.size();
    // Reads 0 past the end, so a sequence cut short fails its range checks without a bounds test
    // in each branch.
    const auto at = [&](qsizetype i) { return i < size ? uchar(body[i]) : uchar(0); };
    for (qsizetype i = 0; i < size;) {
        const uchar lead = at(i);
        if (lead < 0x80) {
            ++i;
        } else if (lead == 0x8E && InRange(at(i + 1), 0xA1, 0xDF)) {
            i += 2;  // half-width katakana
        } else if (lead == 0x8F && InRange(at(i + 1), 0xA1, 0xFE) &&
                   InRange(at(i + 2), 0xA1, 0xFE)) {
            i += 3;  // supplementary kanji
        } else if (InRange(lead, 0xA1, 0xFE) && InRange(at(i + 1), 0xA1, 0xFE)) {
            if (lead == 0xA1 || InRange(lead, 0xA3, 0xA5) || InRange(lead, 0xB0, 0xCF)) {
                ++reading.common;
            }
            i += 2;
        } else {
            ++reading.invalid;
            ++i;
        }
    }
    return reading;
}

// The escapes must be looked for first: such a page is all ASCII bytes and would pass as UTF-8.
QByteArray GuessCharset(const QByteArray& body) {
    if (HasIso2022JpEscapes(body)) {
        return "ISO-2022-JP";
    }
    if (IsValidUtf8(body)) {
        return "UTF-8";
    }
    // The bytes A4 A2 are one common kana in EUC-JP but two half-width katakana in Shift_JIS: no
    // invalid bytes either way, and 1 common against 0 picks EUC-JP. The bytes 82 A0 are 2 invalid
    // in EUC-JP and one kana in Shift_JIS. A tie goes to Shift_JIS.
    return ReadAsEucJp(body).BetterThan(ReadAsShiftJis(body)) ? "EUC-JP" : "Shift_JIS";
}

}  // namespace

QByteArray PageCharset(const QByteArray& body, const QByteArray& contentType) {
    // A byte-order mark is certain; a header's charset is often only a
    // server's default.
    if (QByteArray bom = BomCharset(body); !bom.isEmpty()) {
        return bom;
    }
    // A header naming an unknown character set counts as none, and the search goes on to the page
    // itself.
    if (QByteArray declared = CharsetParameter(contentType); IsKnown(declared)) {
        return declared;
    }
    if (QByteArray meta = MetaCharset(body.left(kPrescanBytes)); !meta.isEmpty()) {
        return meta;
    }
    return GuessCharset(body);
}

QString DecodePage(const QByteArray& body, const QByteArray& contentType) {
    QStringDecoder decoder(PageCharset(body, contentType).constData());
    return decoder.decode(body);
}

}  // namespace platform
