#pragma once

#include <QByteArray>
#include <vector>

namespace platform {

// An HTML parser looks through the open elements on most tags, so a page
// nested tens of thousands deep keeps it busy for minutes, and the parser
// frees its tree by recursion, which a page nested a few hundred thousand
// deep overflows. As a browser does, the page loader bounds the depth before
// parsing: it follows the parser's tree construction tag by tag (implied
// ends, scopes, tables, select, foreign content, and the elements the parser
// reopens and moves by itself) and overwrites with blanks a start tag that
// would open an element below `maxDepth` open ones, and its end tag (but for
// a template's, which may close a template the page kept); the text between
// stays. Anchors are never blanked.
//
// The parser reopens misnested formatting elements (b, i, font, ...) as
// clones wherever text follows, so a few hundred bytes can make it build
// millions of elements. Ordinary pages keep their formatting elements; a page
// that would make the parser clone more than a bound, keep more than a bound
// of them open, or move them around is read again with every formatting
// element but the anchor renamed to an element the parser treats plainly. Of
// their end tags, those the parser would ignore are blanked, and those that
// would close SVG or MathML around an element the parser reopened become a
// <br>, which closes it as well. The parser judges its mode again by names
// alone, and the limit follows it when it takes the mode from an SVG or
// MathML element named like a table part or a select; a page on which that
// mode would have it look for an element that is not open (it then pops its
// body, or trips over its own assertion) is read again so too, with such
// elements renamed.
// Where the parser's next step cannot be judged from the tags, the tag in
// question is blanked, so that parser and limit agree.
//
// The result has the length of `html`: positions in it are positions in
// `html`, and the page's own markup can be cut from `html`.
QByteArray LimitNesting(const QByteArray& html, int maxDepth);

// LimitNesting, and where the limited page may be cut for the parser to read
// it piece by piece: the pieces begin at `splits` (past the first, at least
// `pieceBytes` apart; none when `pieceBytes` is 0), and each piece after the
// first, read behind `doctype` (the page's document type, "" without one)
// and "<body>", gives the elements of the body that the parser builds of it
// in the whole page.
struct LimitedPage {
    QByteArray limited;
    std::vector<qsizetype> splits;
    QByteArray doctype;
};
LimitedPage LimitNestingInPieces(const QByteArray& html, int maxDepth, qsizetype pieceBytes);

}  // namespace platform
