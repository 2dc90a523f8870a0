/*
 * Runs LimitNesting on ordinary, misnested and random pages and checks the page it gives back.
 * Pages that only look deep must return byte for byte, and tags past the limit must turn into
 * spaces of the same length. For the hostile pages the exact result is not fixed: the limited page
 * goes through the Gumbo parser, and the depth and element count of the tree are held to bounds.
 */
#include "platform/html/NestingLimit.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <QRandomGenerator>
#include <utility>
#include <vector>

using platform::LimitNesting;

namespace {

// What the parser builds of a page.
struct TreeShape {
    // Counts elements and templates, including those the parser adds by itself such as html, head
    // and body.
    qsizetype elements = 0;
    // Levels from the root element, which is level 1.
    int depth = 0;
};

// Parses the page and walks the tree with a stack of its own instead of recursion, because a page
// that escapes the limit can give a tree too deep for the call stack.
TreeShape ParsedShape(const QByteArray& html) {
    GumboOptions options = kGumboDefaultOptions;
    // With 0 the parser records no errors; misnested pages would otherwise gather them in great
    // number.
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, html.constData(), size_t(html.size()));
    TreeShape shape;
    std::vector<std::pair<const GumboNode*, int>> pending{{output->root, 1}};
    while (!pending.empty()) {
        // Copied out before the pop, which destroys the entry. The order of the visit does not
        // matter, since each node carries its own depth.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        // Text, comments and the like have no children and do not count. A template node keeps its
        // children in v.element just as an element does, so both types may be read below.
        if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) {
            continue;
        }
        ++shape.elements;
        shape.depth = std::max(shape.depth, depth);
        for (unsigned int i = 0; i < node->v.element.children.length; ++i) {
            pending.push_back(
                {static_cast<const GumboNode*>(node->v.element.children.data[i]), depth + 1});
        }
    }
    // The parser frees its tree by recursion, which a very deep one overflows.
    if (shape.depth < 10000) {
        // A tree that keeps the bound of 56 levels used below is freed; one of 10000 levels or
        // more stays allocated until the process ends.
        gumbo_destroy_output(&options, output);
    }
    return shape;
}

// Small against the thousands of tags in each page, so that a few unnoticed levels per round soon
// break the bounds.
constexpr int kDepth = 16;

// The parser's tree of the limited page stays a few times the limit deep
// (table parts and formatting elements it opens by itself come on top) and
// holds about as many elements as the page has tags, however the page nests.
void ExpectBoundedForTheParser(const QByteArray& page, const std::string& what) {
    const QByteArray limited = LimitNesting(page, kDepth);
    // Tags are blanked, never cut out, so an offset in the limited page is the same offset in the
    // original. The assertion leaves only this helper; the caller goes on with its next page.
    ASSERT_EQ(limited.size(), page.size()) << what;
    const TreeShape shape = ParsedShape(limited);
    // For the limit of 16 this allows 56 levels.
    EXPECT_LE(shape.depth, 3 * kDepth + 8) << what;
    // Counts every <, end tags included, so the bound is generous. For 2000 rounds of <b><div></b>
    // it allows 2 * 6000 + 4096 = 16096 elements; a parser that cloned its open formatting
    // elements in each round without end would pass that quickly.
    EXPECT_LE(shape.elements, 2 * page.count('<') + 256 * kDepth) << what;
}

}  // namespace

TEST(NestingLimit, OrdinaryPagesComeBackUnchanged) {
    // Each page repeats its tags 2000 times, far beyond the limit of 256, yet stays shallow. A new
    // li, tr, option, dt or p closes the one before it, br and img hold nothing, g and path close
    // themselves, and tags in scripts, comments and quoted attributes are only text. The font
    // elements are reopened in each paragraph, but HTML parsers keep at most three equal ones.
    // Counting start tags without these rules would blank parts of the pages.
    const QByteArray pages[] = {
        "<ul>" + QByteArray("<li><a href=x.jpg><img src=x_s.jpg></a>").repeated(2000) + "</ul>",
        QByteArray("<p><font color=red>text").repeated(2000),
        "<table>" + QByteArray("<tr><td>a<td><a href=b.jpg>b</a>").repeated(2000) + "</table>",
        "<select>" + QByteArray("<option>o").repeated(2000) + "</select>",
        "<dl>" + QByteArray("<dt>t<dd>d").repeated(2000) + "</dl>",
        QByteArray("<h2>heading<h3>heading").repeated(2000),
        "<svg>" + QByteArray("<g/><path d=\"M0 0\"/>").repeated(2000) + "</svg>",
        QByteArray("<br><img src=a.jpg alt=\"<div>\"><hr><input>").repeated(2000),
        "<script>" + QByteArray("document.write('<div>');").repeated(2000) + "</script>",
        "<!--" + QByteArray("<div>").repeated(2000) + "-->",
        QByteArray("<div><span>x</span></div>").repeated(2000),
        // The parser takes its mode from the SVG row and keeps the input in
        // the table it supposes.
        "<svg><tr><desc><select><input type=hidden><a href=1.jpg>",
    };
    for (const QByteArray& page : pages) {
        EXPECT_EQ(LimitNesting(page, 256), page) << page.left(60).toStdString();
    }
}

TEST(NestingLimit, BlanksTagsBelowTheLimitAndTheirEndTags) {
    // The quoted > must not end the tag: taken as its end, it would leave b"> behind as text.
    const QByteArray page = QByteArray("<div class=\"a>b\">").repeated(5) + "x" +
                            QByteArray("</div>").repeated(5) + "<p>after</p>";
    // With five divs and a limit of 2, the inner three go. Each start tag is 17 characters and
    // each end tag 6, so 51 spaces stand before the x and 18 after it.
    const QByteArray blank =
        QByteArray(" ").repeated(17 * 3) + "x" + QByteArray(" ").repeated(6 * 3);
    // The first three end tags belong to the blanked divs and vanish with them, and the last two
    // still close the divs that were kept. The paragraph then starts outside them all and is left
    // alone.
    EXPECT_EQ(LimitNesting(page, 2), QByteArray("<div class=\"a>b\">").repeated(2) + blank +
                                         QByteArray("</div>").repeated(2) + "<p>after</p>");
}

TEST(NestingLimit, MisnestedMarkupNeverNestsThePageDeepOrRepeatsItsElements) {
    // The ids differ on purpose. Parsers drop a formatting element from their list once three
    // equal ones stand there, but sixteen different ones all stay and are reopened together.
    QByteArray distinctBs;
    for (int i = 0; i < kDepth; ++i) {
        distinctBs += "<b id=" + QByteArray::number(i) + ">";
    }
    struct Case {
        const char* what;
        QByteArray page;
    };
    // In the first case the div stops the parser from matching </span>, which it then ignores.
    // Each round leaves a span and a div open, so 2000 rounds would nest 4000 deep if the end tag
    // were believed and no level counted.
    const Case cases[] = {
        // End tags that this parser ignores or reads otherwise than the
        // tags suggest, so that every round leaves an element open.
        {"an end tag past a block", QByteArray("<span><div></span>").repeated(2000)},
        {"unknown end tags close any unknown element",
         QByteArray("<foo><bar></foo>").repeated(2000)},
        {"an end tag past a template", QByteArray("<div><template></div>").repeated(2000)},
        {"an end tag past a table", QByteArray("<div><table></div>").repeated(2000)},
        {"a form closed around a block", QByteArray("<form><div></form>").repeated(2000)},
        // Formatting elements the parser moves into the block after them.
        {"adoption of a block by a formatting element", QByteArray("<b><div></b>").repeated(2000)},
        {"adoption of a block by an anchor", QByteArray("<a href=x><div></a>").repeated(2000)},
        {"adoption with formatting in between", QByteArray("<i><em><u><div></i>").repeated(2000)},
        // Formatting elements the parser reopens wherever text follows.
        {"reopened formatting elements", ("<p>" + distinctBs + "</p>x").repeated(2000)},
        {"formatting elements reopened in every paragraph",
         "<p>" + distinctBs + "</p>" + QByteArray("<p>x</p>").repeated(4000)},
        // Content that the parser reads otherwise than markup: tags it holds.
        {"a comment ended by --!>", "<!-- x --!>" + QByteArray("<div>").repeated(2000)},
        {"an equals sign opening an attribute",
         "<a =\"" + QByteArray("<div>").repeated(2000) + "\">"},
        {"a script ending inside its escaped text",
         "<script><!--<script></script>-->" + QByteArray("<div>").repeated(2000)},
        {"a template whose columns drop a style",
         QByteArray("<template><col><style>") + QByteArray("<div>").repeated(2000)},
        // Foreign content.
        {"blocks in an SVG title", "<svg><title>" + QByteArray("<div>").repeated(2000)},
        {"a self-closing element of a blanked SVG",
         QByteArray("<div>").repeated(kDepth + 4) + "<svg>" + QByteArray("<g/>").repeated(2000)},
        {"a dropped </> before foreign content", QByteArray("</><svg></svg>").repeated(2000)},
        {"a table part's name inside MathML",
         QByteArray("<math><mi><table></table><frameset>").repeated(2) +
             QByteArray("<frameset>").repeated(2000)},
    };
    // The name of the case goes along, since the pages are too long to tell apart in a failure
    // message.
    for (const Case& c : cases) {
        ExpectBoundedForTheParser(c.page, c.what);
    }
}

TEST(NestingLimit, RandomTagSoupStaysBoundedForTheParser) {
    // Many start tags here, such as tr, li, button and marquee, have no end tag in the list, so a
    // random page tends to leave more and more elements open. Pieces that switch the tokenizer to
    // plain text, such as script, textarea and xmp, let the same tags also occur as text.
    const std::vector<QByteArray> pieces = {"<b>",
                                            "</b>",
                                            "<i>",
                                            "</i>",
                                            "<b id=1>",
                                            "<font size=2>",
                                            "</font>",
                                            "<a href=x>",
                                            "</a>",
                                            "<p>",
                                            "</p>",
                                            "<div>",
                                            "</div>",
                                            "<span>",
                                            "</span>",
                                            "<table>",
                                            "</table>",
                                            "<tr>",
                                            "<td>",
                                            "</td>",
                                            "<th>",
                                            "<tbody>",
                                            "<caption>",
                                            "</caption>",
                                            "<li>",
                                            "<ul>",
                                            "</ul>",
                                            "<dd>",
                                            "<select>",
                                            "<option>",
                                            "</select>",
                                            "<svg>",
                                            "</svg>",
                                            "<g>",
                                            "</g>",
                                            "<math>",
                                            "<mi>",
                                            "<foreignObject>",
                                            "<desc>",
                                            "<title>",
                                            "</title>",
                                            "x",
                                            " ",
                                            "<form>",
                                            "</form>",
                                            "<template>",
                                            "</template>",
                                            "<nobr>",
                                            "<em>",
                                            "</em>",
                                            "<h1>",
                                            "</h1>",
                                            "<button>",
                                            "<applet>",
                                            "</applet>",
                                            "<marquee>",
                                            "<foo>",
                                            "</foo>",
                                            "<ruby>",
                                            "<rb>",
                                            "<rt>",
                                            "<pre>",
                                            "<br>",
                                            "</br>",
                                            "<input type=hidden>",
                                            "<col>",
                                            "<colgroup>",
                                            "<frameset>",
                                            "<textarea>",
                                            "</textarea>",
                                            "<main>",
                                            "</main>",
                                            "<s>",
                                            "<u>",
                                            "<tt>",
                                            "<xmp>",
                                            "</xmp>",
                                            "<script>",
                                            "</script>",
                                            "<!---->",
                                            "<!doctype html>",
                                            "<keygen>",
                                            "<noscript>",
                                            "</noscript>",
                                            "<![CDATA[x<div>]]>",
                                            "<object>",
                                            "</object>"};
    // The seed fixes the whole page, so a failure can be repeated from the number in its message.
    // Changing the list of pieces or its order changes the page of every seed.
    for (quint32 seed = 1; seed <= 200; ++seed) {
        QRandomGenerator random(seed);
        QByteArray page;
        // With 3000 pieces, the page has far more tags than the 16 levels allowed.
        for (int i = 0; i < 3000; ++i) {
            // The upper bound is exclusive, so the index stays within the list.
            page += pieces[random.bounded(int(pieces.size()))];
        }
        ExpectBoundedForTheParser(page, "seed " + std::to_string(seed));
    }
}
