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

constexpr int kPiecesPerPage = 60;
constexpr quint32 kPages = 4000;

QString RandomPage(quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray page = random.bounded(4) == 0 ? "<!doctype html>" : "";
    for (int i = 0; i < kPiecesPerPage; ++i) {
        QByteArray piece(kPieces[random.bounded(int(std::size(kPieces)))]);
        piece.replace("#", QByteArray::number(random.bounded(4)));
        page += piece;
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
