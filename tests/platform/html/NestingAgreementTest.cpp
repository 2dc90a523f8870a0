// The nesting limit follows the parser's tree construction with a model of
// its own; this test reads random tag soup with and without the limit and
// asks that both find the same anchors.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <string>
#include <vector>

#include "ParserAgreement.h"
#include "QStringPrinter.h"
#include "platform/html/DocumentContent.h"
#include "platform/html/HtmlDocument.h"

using agreement::Reading;
using platform::HtmlDocument;

namespace {

constexpr char kAddress[] = "http://pages.example/dir/list.html";

// The kinds of tags and text a page is made of; "#" stands for a number
// drawn anew each time (a few values, so that equal attributes recur).
const char* const kPieces[] = {
    // Formatting elements, which the parser reopens, clones and moves.
    "<b>", "</b>", "<i>", "</i>", "<em>", "</em>", "<strong>", "</strong>", "<u>", "</u>", "<s>",
    "<small>", "<big>", "<tt>", "<code>", "</code>", "<nobr>", "</nobr>", "<strike>",
    "<font size=#>", "<font color=red>", "<font>", "</font>", "<b id=#>",
    // Anchors.
    "<a href=#.jpg>", "<a href=#.jpg>", "<a href=#.htm>", "</a>", "</a>", "<a>",
    // Tables.
    "<table>", "</table>", "<tr>", "</tr>", "<td>", "</td>", "<th>", "</th>", "<tbody>", "</tbody>",
    "<thead>", "<tfoot>", "<caption>", "</caption>", "<colgroup>", "<col>", "</colgroup>",
    "<input type=hidden>", "<form>", "</form>",
    // Select.
    "<select>", "</select>", "<option>", "</option>", "<optgroup>", "</optgroup>", "<keygen>",
    "<input>", "<textarea>t</textarea>",
    // Templates.
    "<template>", "</template>",
    // Foreign content and its integration points.
    "<svg>", "</svg>", "<math>", "</math>", "<g>", "</g>", "<path/>", "<foreignObject>",
    "</foreignObject>", "<desc>", "</desc>", "<title>", "</title>", "<mi>", "</mi>", "<mo>",
    "<mtext>", "</mtext>", "<annotation-xml>", "<annotation-xml encoding=text/html>",
    "</annotation-xml>", "<mglyph>", "<malignmark>", "<font face=x>",
    // Blocks, lists and other elements with rules of their own.
    "<div>", "</div>", "<p>", "</p>", "<span>", "</span>", "<li>", "</li>", "<ul>", "</ul>", "<h1>",
    "</h1>", "<h2>", "<button>", "</button>", "<pre>", "<dd>", "<dt>", "<applet>", "</applet>",
    "<marquee>", "<object>", "</object>", "<center>", "<blockquote>", "</blockquote>", "<main>",
    "</main>", "<ruby>", "<rt>", "<rp>", "<br>", "</br>", "<img src=i.png>", "<hr>", "<wbr>",
    // Stray end tags and the document's own elements.
    "</html>", "</body>", "</head>", "<foo>", "</foo>", "</li>", "</dd>", "</h3>", "<body>",
    "<html>", "<head>",
    // Text the tokenizer reads otherwise than markup.
    "<script>s</script>", "<style>s</style>", "<!--c-->", "<xmp>x</xmp>", "</>",
    // Text.
    "x", "x", "x", "y z", " ", "\n", "t&amp;"};

// Read in pieces, pages also need what sets the parser's state for the whole
// page (document types, a base), and places where the page may be cut: plain
// anchors, and the ends of what is open.
const char* const kCutPieces[] = {
    "<a href=#.jpg>#</a>",
    "<a href=#.jpg>#</a>",
    "<a href=#.htm>#</a>",
    "<div>x</div>",
    "</b></i></em></strong></u></s></small></big></tt></code></nobr></strike></font></font>"
    "</font></a></td></tr></tbody></table></select></template></svg></math></form></div></p>"
    "</span></li></ul></h1></button></object></applet></caption></colgroup></table>",
    "</b></i></a></table></select>",
    "</template></svg></math></form>",
    "<base href=/base#/>",
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">",
    "<!doctype html>",
    "<plaintext>",
    "<textarea>",
    "<title>",
    "<!--",
    "-->",
    "<noscript>",
    "<iframe>",
    "</iframe>",
    "<p>",
    "<table>",
    "</p>",
    "<p><table><a href=#.jpg>#</a></table></p>"};

constexpr int kPiecesPerPage = 60;
constexpr quint32 kPages = 4000;

template <size_t N>
QByteArray RandomPieces(QRandomGenerator& random, const char* const (&pieces)[N], int count) {
    QByteArray page;
    for (int i = 0; i < count; ++i) {
        QByteArray piece(pieces[random.bounded(int(N))]);
        piece.replace("#", QByteArray::number(random.bounded(4)));
        page += piece;
    }
    return page;
}

QString RandomPage(quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray page = random.bounded(4) == 0 ? "<!doctype html>" : "";
    page += RandomPieces(random, kPieces, kPiecesPerPage);
    return QString::fromLatin1(page);
}

// Tag soup with a few of the pieces above among every kind of tag, and now
// and then a frameset.
QString RandomCutPage(quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray page = RandomPieces(random, kCutPieces, 2);
    for (int i = 0; i < kPiecesPerPage / 4; ++i) {
        page += RandomPieces(random, kPieces, 2) + RandomPieces(random, kCutPieces, 2);
        if (random.bounded(60) == 0) {
            page += "<frameset><frame></frameset>";
        }
    }
    return QString::fromLatin1(page);
}

}  // namespace

// Pages the limit reads as written must come out as the parser reads them
// alone; pages it reads flat (their formatting elements renamed) may differ,
// but keep every target the parser finds.
TEST(NestingAgreement, RandomTagSoupKeepsTheParsersAnchors) {
    std::vector<QString> pages;
    for (quint32 seed = 1; seed <= kPages; ++seed) {
        pages.push_back(RandomPage(seed));
    }
    const auto expected = agreement::ParserAnchors(pages, kAddress);
    int aborted = 0;
    int flat = 0;
    int differ = 0;
    int lost = 0;
    std::string seeds;  // of the pages that fail, "f" for those read flat
    std::string failures;
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!expected[i]) {
            ++aborted;
            continue;
        }
        const Reading reading = agreement::HowTheLimitReads(pages[i].toUtf8());
        const bool readFlat = reading == Reading::Flat;
        flat += readFlat;
        const auto disagreement = agreement::Disagreement(
            reading, HtmlDocument::Parse(pages[i], kAddress).Anchors(), *expected[i]);
        differ += !readFlat && disagreement;
        lost += readFlat && disagreement;
        if (disagreement) {
            seeds += " " + std::to_string(i + 1) + (readFlat ? "f" : "");
        }
        if (disagreement && failures.size() < 4000) {
            failures += "seed " + std::to_string(i + 1) + (readFlat ? " (flat)" : "") + ": " +
                        pages[i].toStdString() + "\n" + *disagreement + "\n";
        }
    }
    EXPECT_EQ(differ + lost, 0) << differ << " pages read as written disagree, " << lost
                                << " pages read flat lose targets (" << flat << " read flat, "
                                << aborted << " abort the parser); seeds:" << seeds << "\n"
                                << failures;
    EXPECT_LT(aborted, int(kPages) / 10);
}

// Pages of random tag soup on which limit and parser once disagreed, cut
// down to the tags that made them.
TEST(NestingAgreement, PagesOnceMisreadKeepTheParsersAnchors) {
    const std::vector<QString> pages = {
        // Closing the select, the parser takes the row mode from the SVG
        // element, and keeps the hidden input in the table.
        "<svg><tr><desc><select><input type=hidden><a href=1.jpg>",
        // ... and the caption mode from the MathML element, in which the
        // second select closes at the table part.
        "<math><caption><annotation-xml encoding=text/html><select></select><select><thead>"
        "<a href=2.jpg>",
        // Read flat, a formatting end tag in SVG still closes the SVG, as the
        // adoption agency does with the element the parser reopened below it.
        "<code><foo><dd></code><nobr><dd><svg></nobr><a href=0.jpg>\n",
        "<font face=x><span><div></font><s><svg></font><title><a href=0.jpg>",
        // ... but not when the parser lists no such element, nor does an end
        // tag of a name it does not know close a renamed element.
        "<font><svg></i><template><code><form>x</font><a href=3.htm>",
        "<small><svg></g><template></svg><a><tt><li><a href=1.jpg>",
        // The tokenizer drops a "</>", and the parser takes it for the start
        // of the next tag's source: the anchor's end tag begins there, and
        // SVG or MathML elements match no end tag of such a tag.
        "<a href=1.jpg>x</></a>",
        "<svg><desc></></desc><a href=2.jpg>x</a>",
        "</><svg></svg><a href=3.jpg>x</a><p><a href=4.jpg>y</a>",
        // Past the limit, the SVG and its template are blanked, which the
        // parser reading the page as written closes at the <b>: the end tag
        // closes the template the page kept, and the anchor follows it.
        "<template>" + QString("<div>").repeated(platform::html::kMaxNesting) +
            "<svg><template><b></template><a href=5.jpg>x",
    };
    const auto expected = agreement::ParserAnchors(pages, kAddress);
    for (size_t i = 0; i < pages.size(); ++i) {
        ASSERT_TRUE(expected[i]) << pages[i].toStdString();
        ASSERT_FALSE(expected[i]->isEmpty()) << pages[i].toStdString();
        const Reading reading = agreement::HowTheLimitReads(pages[i].toUtf8());
        const auto disagreement = agreement::Disagreement(
            reading, HtmlDocument::Parse(pages[i], kAddress).Anchors(), *expected[i]);
        EXPECT_FALSE(disagreement) << pages[i].toStdString() << "\n" << disagreement.value_or("");
    }
}

// A big page is read piece by piece, cut where the parser's state is
// plainest. Cut wherever that is, into the smallest pieces, random tag soup
// must read exactly as it reads whole (anchors, their markup and targets,
// the body), and as the parser alone reads it where the limit reads it
// within its bounds.
TEST(NestingAgreement, RandomTagSoupReadInPiecesReadsAsWhole) {
    std::vector<QString> pages;
    for (quint32 seed = 1; seed <= kPages; ++seed) {
        pages.push_back(RandomCutPage(seed));
    }
    const auto expected = agreement::ParserAnchors(pages, kAddress);
    int cut = 0;
    int differ = 0;
    int differAlone = 0;
    std::string failures;
    for (size_t i = 0; i < pages.size(); ++i) {
        using platform::html::ReadDocument;
        const auto whole = ReadDocument(pages[i], kAddress, platform::html::kMaxNesting);
        const auto pieces =
            ReadDocument(pages[i], kAddress, platform::html::kMaxNesting, agreement::kTinyPieces);
        ASSERT_EQ(whole.pieces, 1);
        cut += pieces.pieces > 1;
        auto disagreement = agreement::PiecesDisagree(whole, pieces);
        differ += bool(disagreement);
        // A page with a frameset is never cut; the limit's reading of a
        // frameset after other content is no concern of the pieces.
        if (!disagreement && expected[i] && !pages[i].contains("<frameset>")) {
            disagreement = agreement::Disagreement(agreement::HowTheLimitReads(pages[i].toUtf8()),
                                                   agreement::PartsOf(pieces), *expected[i]);
            differAlone += bool(disagreement);
        }
        if (disagreement && failures.size() < 4000) {
            failures += "seed " + std::to_string(i + 1) + ": " + pages[i].toStdString() + "\n" +
                        *disagreement + "\n";
        }
    }
    EXPECT_EQ(differ + differAlone, 0)
        << differ << " pages read in pieces disagree with their reading whole, " << differAlone
        << " with the parser's alone\n"
        << failures;
    // Tag soup leaves most pages with something open at every tag; enough
    // of them have places where they may be cut.
    EXPECT_GT(cut, int(kPages) / 16);
}

// Pages on which reading in pieces once went wrong, cut down.
TEST(NestingAgreement, PagesOnceMisreadInPiecesReadAsWhole) {
    const std::vector<QString> pages = {
        // The body's end is that of its last child, in the last piece.
        "<body><a href=1.jpg>x</a><a href=2.jpg>y</a>tail",
        // A base in a later piece resolves the anchors before it.
        "<a href=1.jpg>x</a><a href=2.jpg>y</a><base href=/other/><a href=3.jpg>z</a>",
        // The document type's mode decides whether a table closes the
        // paragraph in every piece.
        "<!DOCTYPE html><a href=1.jpg>x</a><p><table><tr><td><a href=2.jpg>y</a></table>",
        "<a href=1.jpg>x</a><p><table><tr><td><a href=2.jpg>y</a></table>",
        // After a frameset nothing is cut.
        "<a href=1.jpg>x</a><frameset><a href=2.jpg>y</a>",
        // Nor after the body's end, nor inside a form.
        "<a href=1.jpg>x</a></body><a href=2.jpg>y</a><!--c-->",
        "<form><a href=1.jpg>x</a></div><a href=2.jpg>y</a></form><a href=3.jpg>z</a>",
        "<div><form></div><a href=1.jpg>x<form>y</a>z<a href=2.jpg>w</a>",
        // An anchor or a formatting element listed but closed reopens at
        // the next text, in the piece after it too.
        "<div><a href=1.jpg>x</div><p>y</p><a href=2.jpg>z</a>",
        "<div><b>x</div><p>y<a href=1.jpg>z</a></p>",
        // Text before the first tag of a piece and after its last.
        "x<a href=1.jpg>x</a>y<div>z</div>w",
        // Characters outside ASCII before and inside the anchors.
        "<body>写真<a href=1.jpg>写真</a>𝄞<a href=2.jpg>𝄞x</a></body>",
    };
    for (const QString& page : pages) {
        using platform::html::ReadDocument;
        const auto whole = ReadDocument(page, kAddress, platform::html::kMaxNesting);
        const auto pieces =
            ReadDocument(page, kAddress, platform::html::kMaxNesting, agreement::kTinyPieces);
        const auto disagreement = agreement::PiecesDisagree(whole, pieces);
        EXPECT_FALSE(disagreement) << page.toStdString() << "\n" << disagreement.value_or("");
    }
}
