#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// How the HTML tokenizer reads the markup of a page, as far as the nesting
// limit needs it to follow the parser tag by tag. Positions are byte offsets
// into the page; every function takes the page in lower case where a name is
// matched without regard to case.
namespace platform::markup {

// Where the tag whose attributes start at `at` (right after its name) ends:
// its '>', or -1 when the page ends first. `selfClosing` tells whether it
// ends in "/>". Quoted attribute values are stepped over as the tokenizer
// does: only a quote that opens a value quotes.
qsizetype TagEnd(QByteArrayView text, qsizetype at, bool& selfClosing);

// The position after the comment that starts at `pos` ("<!--"), or -1 when it
// runs to the end of the page.
qsizetype CommentEnd(QByteArrayView text, qsizetype pos);

// Where the end tag "</name" that ends the text of a raw-text or RCDATA
// element begins, searching from `pos`; -1 when the page ends first.
qsizetype RawTextEnd(QByteArrayView text, qsizetype pos, QByteArrayView name);

// The same for a script, whose text may hide "</script>" inside "<!--" and
// "<script" in the way the tokenizer's escaped states do.
qsizetype ScriptEnd(QByteArrayView text, qsizetype pos);

// Whether the parser's table closes an open paragraph, as this parser judges
// the document type: quirks mode (no) or not (yes). `doctype` is the text
// between "<!doctype" and the '>' that ends it, in its own letter case.
enum class Quirks { Yes, No, Unsure };
Quirks DoctypeQuirks(QByteArrayView doctype);

// The attribute `name` (lower case) of a start tag whose attribute text (from
// after its name to its '>') is given: nothing without one, else its value as
// written, with `hasReference` set when a character reference in it leaves its
// meaning to the tokenizer. The first of two equal names counts.
std::optional<QByteArrayView> FindAttribute(QByteArrayView attributes, QByteArrayView name,
                                            bool& hasReference);

}  // namespace platform::markup
