/*
 * Parses pages and compares the body markup, the anchors' inner markup and their resolved targets
 * with what the source text and a browser's rules give. Most tests go through HtmlDocument::Parse
 * with a fixed page address, then read the body or walk Anchors() with the two helpers. Others
 * feed it extremely deep or misnested markup, where finishing with the right anchors is the point.
 * The last test calls ReadDocument directly, because there it can choose the piece sizes and see
 * how many pieces were read.
 */
#include "platform/html/HtmlDocument.h"

#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "platform/html/DocumentContent.h"

using platform::HtmlDocument;

namespace {

// The directory, file name and query each matter to the expected targets: x.jpg keeps only the
// directory, ?page=2 also keeps list.html, and an empty href keeps the query too.
constexpr char kAddress[] = "http://pages.example/dir/list.html?page=1";

QStringList InnerMarkups(const HtmlDocument& document) {
    QStringList markups;
    for (const platform::Anchor anchor : document.Anchors()) {
        markups << anchor.InnerHTML().toString();
    }
    return markups;
}

// An anchor without an href still adds an entry, an empty one, so positions here match those in
// InnerMarkups.
QStringList Targets(const HtmlDocument& document) {
    QStringList targets;
    for (const platform::Anchor anchor : document.Anchors()) {
        targets << anchor.Href();
    }
    return targets;
}

}  // namespace

TEST(HtmlDocument, BodyIsTheBodyMarkupAsWritten) {
    struct Case {
        const char* html;
        const char* body;
    };
    // The body runs from its own tag, or from the first content after the head when the tag is
    // left out, and it stops before a closing html tag or after its own end tag. Misplaced table
    // content stays where the source has it, and a frameset page, having no body, gives its whole
    // markup.
    const Case cases[] = {
        {"<html><head><title>t</title></head><BODY class=x>\n<p>Hi</P>\n</BODY>\n</html>",
         "<BODY class=x>\n<p>Hi</P>\n</BODY>"},
        {"<title>t</title><p>Hi<a href=x>y</a>", "<p>Hi<a href=x>y</a>"},
        {"<body><p>unclosed", "<body><p>unclosed"},
        {"<html><body><p>x</p>\n</html>\n", "<body><p>x</p>\n"},
        {"<body><p>a</p></body><p>after</p>", "<body><p>a</p></body>"},
        {"<!-- head --><body></body><!-- tail -->", "<body></body>"},
        {"<table><a href=1>moved</a><tr><td>c</table>",
         "<table><a href=1>moved</a><tr><td>c</table>"},
        {"", ""},
        {"<html><frameset><frame src=a.html></frameset></html>",
         "<html><frameset><frame src=a.html></frameset></html>"},
    };
    for (const Case& c : cases) {
        const HtmlDocument document = HtmlDocument::Parse(QString::fromUtf8(c.html), kAddress);
        EXPECT_EQ(document.BodyOuterHTML().toString(), QString::fromUtf8(c.body)) << c.html;
        EXPECT_EQ(document.Address(), kAddress);
    }
}

TEST(HtmlDocument, AnchorMarkupIsTheSourceBetweenItsTags) {
    struct Case {
        const char* html;
        QStringList inner;
    };
    // The markup is cut from the source, so letter case and entities such as &amp; stay as
    // written. A second anchor's start tag ends the first, so that "one" stops there, and an
    // unclosed anchor runs to the end of the page. Anchors inside SVG are not listed.
    const Case cases[] = {
        {"<a href=a.jpg.htm><IMG SRC=a_s.jpg ALT='a'></a>", {"<IMG SRC=a_s.jpg ALT='a'>"}},
        {"<a href=1>x &amp; <B>y</B></a> <a href=2></a>", {"x &amp; <B>y</B>", ""}},
        {"<a href=1>one<a href=2>two</A>", {"one", "two"}},
        {"<p><a href=1>cut off", {"cut off"}},
        {"<a href=1>x</p>y</html>", {"x</p>y"}},
        {"<a href=1><script>if (a<b) x();</script>", {"<script>if (a<b) x();</script>"}},
        {"<ul><li><a href=1>one<li><a href=2>two</ul>", {"one", "two"}},
        {"<svg><a href=x>drawn</a></svg><a href=1>html</a>", {"html"}},
    };
    for (const Case& c : cases) {
        const HtmlDocument document = HtmlDocument::Parse(QString::fromUtf8(c.html), kAddress);
        EXPECT_EQ(InnerMarkups(document), c.inner) << c.html;
    }
}

TEST(HtmlDocument, TargetsAreAbsoluteAsABrowserResolvesThem) {
    struct Case {
        const char* html;
        QStringList targets;
    };
    // Scheme and host are lowercased but the path keeps its case. Spaces around a target are
    // dropped, one inside becomes %20, and other characters are percent-encoded as UTF-8. The
    // first base with an href counts for the whole page: a base with only a target is passed over,
    // later ones are ignored, and a relative one is resolved against the page address first, so
    // sub/ gives /dir/sub/.
    const Case cases[] = {
        {"<a href=x.jpg></a><a href=../up.jpg></a><a href=/root.jpg></a>"
         "<a href=//other.example/o.jpg></a><a href=HTTP://CAPS.EXAMPLE/C.JPG></a>",
         {"http://pages.example/dir/x.jpg", "http://pages.example/up.jpg",
          "http://pages.example/root.jpg", "http://other.example/o.jpg",
          "http://caps.example/C.JPG"}},
        {"<a href=?page=2></a><a href=#top></a><a href=''></a><a>no target</a>",
         {"http://pages.example/dir/list.html?page=2",
          "http://pages.example/dir/list.html?page=1#top",
          "http://pages.example/dir/list.html?page=1", ""}},
        {"<a href=' \n spaced name.jpg\t'></a><a href=\"get.cgi?f=a.mp3&amp;n=1\"></a>"
         "<a href=画像.jpg></a><a href=javascript:void(0)></a>",
         {"http://pages.example/dir/spaced%20name.jpg",
          "http://pages.example/dir/get.cgi?f=a.mp3&n=1",
          "http://pages.example/dir/%E7%94%BB%E5%83%8F.jpg", "javascript:void(0)"}},
        {"<head><base href=http://cdn.example/img/></head><a href=x.jpg></a>"
         "<base href=http://ignored.example/><a href=/y.jpg></a>",
         {"http://cdn.example/img/x.jpg", "http://cdn.example/y.jpg"}},
        {"<base target=_top><base href=sub/><a href=x.jpg></a>",
         {"http://pages.example/dir/sub/x.jpg"}},
    };
    for (const Case& c : cases) {
        const HtmlDocument document = HtmlDocument::Parse(QString::fromUtf8(c.html), kAddress);
        EXPECT_EQ(Targets(document), c.targets) << c.html;
    }
}

TEST(HtmlDocument, MarkupNested100000DeepIsRead) {
    // Each round opens two elements, so the first anchor sits 200,000 elements deep. Code that
    // recurses once per level could run out of stack here.
    constexpr int kDepth = 100000;
    const QString body = "<body>" + QString("<div><span>").repeated(kDepth) +
                         "<a href=deep.jpg>deep</a>" + QString("</span></div>").repeated(kDepth) +
                         "<a href=after.jpg>after</a><b>" + QString("<i>").repeated(kDepth) +
                         "</body>";
    const HtmlDocument document = HtmlDocument::Parse("<html>" + body + "</html>", kAddress);
    // Comparing inside EXPECT_TRUE makes a mismatch print only a size, not two strings of over two
    // million characters each.
    EXPECT_TRUE(document.BodyOuterHTML() == body) << document.BodyOuterHTML().size();
    EXPECT_EQ(InnerMarkups(document), QStringList({"deep", "after"}));
    EXPECT_EQ(Targets(document), QStringList({"http://pages.example/dir/deep.jpg",
                                              "http://pages.example/dir/after.jpg"}));
}

TEST(HtmlDocument, MisnestedMarkupOf100000RoundsIsReadWithItsAnchors) {
    constexpr int kRounds = 100000;
    const struct {
        const char* what;
        QByteArray round;
    } cases[] = {
        {"end tags past blocks", "<span><div></span>"},
        {"end tags of unknown elements", "<foo><bar></foo>"},
        {"blocks adopted by formatting elements", "<b><div></b>"},
        {"formatting elements reopened at every text", "<p><b id=1><i id=2><u id=3></p>x"},
    };
    for (const auto& c : cases) {
        // One anchor stands before the rounds and one after them, so the checks show that reading
        // got through all the misnesting and kept both ends.
        const QByteArray page = "<body><a href=first.jpg>first</a>" + c.round.repeated(kRounds) +
                                "<a href=deep.jpg>deep</a></body>";
        const HtmlDocument document = HtmlDocument::Parse(QString::fromLatin1(page), kAddress);
        // This must stop the test when anchors are missing, since the checks below index the first
        // and the last one. More than two are accepted.
        ASSERT_GE(document.Anchors().size(), 2) << c.what;
        EXPECT_EQ(document.Anchors()[0].Href(), "http://pages.example/dir/first.jpg") << c.what;
        EXPECT_EQ(document.Anchors()[document.Anchors().size() - 1].Href(),
                  "http://pages.example/dir/deep.jpg")
            << c.what;
        EXPECT_EQ(document.Anchors()[document.Anchors().size() - 1].InnerHTML().toString(), "deep")
            << c.what;
    }
}

TEST(HtmlDocument, MarkupThatTripsTheParsersAssertionsIsRead) {
    // CDATA in an SVG title inside a table, and a table part's name in
    // MathML, abort this parser outright.
    const char* pages[] = {
        "<table><svg><title><![CDATA[x<div>]]>  <a href=a.jpg>a</a>",
        "<math><tfoot><mi><table><td></td><select><table><tr><col><a href=a.jpg>a"
        "<template></template></body>",
    };
    for (const char* page : pages) {
        const HtmlDocument document = HtmlDocument::Parse(QString::fromLatin1(page), kAddress);
        // The list must match exactly, so the anchor may be neither lost nor listed twice.
        EXPECT_EQ(Targets(document), QStringList{"http://pages.example/dir/a.jpg"}) << page;
    }
}

TEST(HtmlDocument, ErrorPageNamesTheFailureAndKeepsTheAddress) {
    const HtmlDocument document = HtmlDocument::ErrorPage("http://gone.example/");
    EXPECT_TRUE(document.BodyOuterHTML().contains(QStringLiteral("ページを表示できません。")));
    EXPECT_EQ(document.Address(), "http://gone.example/");
    // An error page offers no anchors, so a loop over them simply does nothing.
    EXPECT_TRUE(document.Anchors().isEmpty());
}

// A page above the size read in one piece is read in pieces of about the
// size given, and gives what it gives read whole.
TEST(HtmlDocument, ABigPageIsReadInPiecesAsItReadsWhole) {
    // The base appears once, at the start, yet the last anchor's target below must use it, so it
    // has to reach every later piece.
    QString page = QStringLiteral("<!doctype html><html><head><base href=/base/></head><body>");
    // The lines come to about 1.7 million bytes of UTF-8, many times the piece size used below.
    for (int i = 0; i < 40000; ++i) {
        page += QStringLiteral("<a href=\"f/%1.jpg\">写真 %1</a><br>\n").arg(i);
    }
    page += QStringLiteral("</body></html>");
    const QString address = QStringLiteral("http://pages.example/dir/list.html");
    using platform::html::ReadDocument;
    const auto pieces = ReadDocument(page, address, platform::html::kMaxNesting,
                                     platform::html::Pieces{64 << 10, 16 << 10});
    // Without piece sizes this page is read in one go, which gives the reference for the reading
    // in pieces.
    const auto whole = ReadDocument(page, address, platform::html::kMaxNesting);
    // The size is counted in UTF-8 bytes, not in QString characters: 写真 is two characters but six
    // bytes. Some 1.7 million bytes over 16384 asks for at least 103 pieces.
    EXPECT_GE(pieces.pieces, int(page.toUtf8().size() / (16 << 10)));
    EXPECT_EQ(whole.pieces, 1);
    // An ASSERT, because back() below needs a list that is not empty.
    ASSERT_EQ(pieces.hrefs.size(), 40000);
    EXPECT_EQ(pieces.hrefs.back(), "http://pages.example/base/f/39999.jpg");
    // Part turns a stored part into its text, so this fails if an anchor's place in a late piece
    // is not carried over to the whole page.
    EXPECT_EQ(pieces.Part(pieces.inners.back()).toString(), "写真 39999");
    EXPECT_EQ(pieces.hrefs, whole.hrefs);
    EXPECT_EQ(pieces.Part(pieces.body).toString(), whole.Part(whole.body).toString());
    // The body's start tag is in the first piece and its end tag in the last, so the body has to
    // span them all.
    EXPECT_TRUE(pieces.Part(pieces.body).startsWith(u"<body>"));
    EXPECT_TRUE(pieces.Part(pieces.body).endsWith(u"</body>"));
}
