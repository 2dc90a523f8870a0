#include "ScanFixture.h"

#include <QElapsedTimer>
#include <tuple>

#include "UntrustedTlsServer.h"

namespace {

using Rows = std::vector<QStringList>;

TEST_F(ScanTest, DirectModeListsEveryMatchingExtensionOfTheTargetsEnd) {
    const QString page = Site("direct.html");
    scan.ScanPage("direct", page);

    const auto origin = [&](const std::string& path) {
        return QStringList{Site(path), page, page};
    };
    // B.JPG: the extension test is case-sensitive; c.jpeg: both "jpe" and
    // "jpeg" match, and it is one candidate all the same;
    // a8f3.jpg: the advertising marker; next.html: no extension.
    EXPECT_EQ(RowsOf(scan.ListView2()),
              (Rows{origin("files/a.jpg"), origin("files/c.jpeg"), origin("play.cgi?f=mp3"),
                    origin("files/A8F3.jpg"), origin("get.cgi?page=A.HTML&f=1.jpg"),
                    origin("old.htm/x.jpg"), origin("files/d.png")}));
    // The candidate filter drops the script address (no "." in its last five
    // characters) and the two with ".htm" in them.
    const auto queued = [](const QString& address) { return QStringList{address, "direct"}; };
    const Rows expected{queued(Site("files/a.jpg")), queued(Site("files/c.jpeg")),
                        queued(Site("files/A8F3.jpg")), queued(Site("files/d.png"))};
    EXPECT_EQ(RowsOf(scan.EntryList()), expected);
    EXPECT_EQ(RowsOf(scan.ListView1()), expected);
    // Files are not loaded by the scan; only the page is.
    EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(ScanTest, SubPageModeFollowsEachThumbnailToItsSubPage) {
    const QString page = Site("gallery.html");
    Set(page, "REF", "http://ref.example/list");
    Set("CONF", "AGENT", "pikomike-test/2");
    scan.ScanPage("gallery", page);

    EXPECT_EQ(RowsOf(scan.ListView2()), (Rows{{Site("files/p1.jpg"), Site("sub/p1.jpg.htm"), page},
                                              {Site("files/p4.jpg"), Site("sub/p4.jpg.htm"), page},
                                              {Site("files/set.zip"), page, page},
                                              {Site("docs/readme"), page, page},
                                              {Site("files/B.JPG"), page, page}}));
    // The readme has no "." in its last five characters; B.JPG stays.
    const auto queued = [](const QString& address) { return QStringList{address, "gallery"}; };
    EXPECT_EQ(RowsOf(scan.EntryList()),
              (Rows{queued(Site("files/p1.jpg")), queued(Site("files/p4.jpg")),
                    queued(Site("files/set.zip")), queued(Site("files/B.JPG"))}));

    // p2 has a "?" in its target; p4's markup names two extensions, and its
    // sub-page is loaded once all the same.
    EXPECT_EQ(Count("/site/sub/p1.jpg.htm"), 1);
    EXPECT_EQ(Count("/site/sub/p2.jpg.htm"), 0);
    EXPECT_EQ(Count("/site/sub/p3.jpg.htm"), 1);
    EXPECT_EQ(Count("/site/sub/p4.jpg.htm"), 1);
    const std::vector<Request> sent = Requests();
    ASSERT_EQ(sent.size(), 4u);
    for (const Request& request : sent) {
        SCOPED_TRACE(request.path);
        EXPECT_EQ(request.referer, "http://ref.example/list");
        EXPECT_EQ(request.agentLine, "pikomike-test/2");
        EXPECT_EQ(request.userAgent, "pikomike-test/2");
    }
    EXPECT_EQ(scan.CurrentReferer(), "http://ref.example/list");
    EXPECT_EQ(scan.CurrentAgent(), "pikomike-test/2");
    EXPECT_TRUE(scan.Browser2Done());
}

TEST_F(ScanTest, SubPagesAreLoadedWhateverTheHistorySaysAndTheirLinksTestedByIt) {
    // The address "sub/p1.jpg.htm" contains the line "p1.jpg" as well, so testing sub pages
    // against the history would prevent the request counted below. "p1-copy.jpg" does not contain
    // that line and stays new.
    folder.Write("down.txt", "p1.jpg\r\nset.zip\r\n");
    scan.ScanPage("gallery", Site("gallery.html"));

    EXPECT_EQ(Count("/site/sub/p1.jpg.htm"), 1);
    // Find gives 0 for an address that is not listed; rows are numbered from 1.
    EXPECT_EQ(scan.ListView2().Find(Site("files/p1.jpg")), 0);
    // The next anchor with the same markup is new.
    EXPECT_GT(scan.ListView2().Find(Site("files/p1-copy.jpg")), 0);
    EXPECT_EQ(scan.ListView2().Find(Site("files/set.zip")), 0);
    EXPECT_GT(scan.ListView2().Find(Site("files/p4.jpg")), 0);
}

TEST_F(ScanTest, PagesThatListNothing) {
    const QString refused = [] {
        TestHttpServer closed;
        closed.Start();
        const QString url = closed.Url("/gallery.html");
        closed.Stop();
        return url;
    }();
    TestHttpServer failing;
    failing.Server().Get("/broken.html", [](const httplib::Request&, httplib::Response& reply) {
        reply.status = 500;
        reply.set_header("Connection", "close");  // the server stops at once
    });
    failing.Start();
    const UntrustedTlsServer untrusted;
    std::vector<std::tuple<QString, bool, QString>> scanned;
    QObject::connect(&scan, &crawl::PageScan::Scanned,
                     [&](const QString& name, bool loaded, const QString& failure) {
                         scanned.emplace_back(name, loaded, failure);
                     });
    // A page counts as loaded only when the server answered it with 2xx and
    // the program could show it; otherwise the scan says why.
    const struct {
        const char* what;
        QString address;
        const char* failure;  // empty: loaded
    } cases[] = {
        {"refused connection: the browser's error page", refused, "接続できませんでした"},
        {"a page showing the error text", Site("error-text.html"), "ページを表示できません。"},
        {"a picture: no anchors", server.Url("/image.png"), ""},
        {"a missing page", Site("missing.html"), "404 Not Found"},
        {"a server error", failing.Url("/broken.html"), "500 Internal Server Error"},
        {"a certificate no authority signed", untrusted.Url("/gallery.html"),
         "証明書を確かめられませんでした"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        scanned.clear();
        scan.ScanPage("nothing", c.address);
        const QString failure = QString::fromUtf8(c.failure);
        EXPECT_EQ(scanned, (std::vector<std::tuple<QString, bool, QString>>{
                               {"nothing", failure.isEmpty(), failure}}));
        EXPECT_EQ(scan.ListView1().Count(), 0);
        EXPECT_EQ(scan.ListView2().Count(), 0);
        EXPECT_EQ(scan.EntryList().Count(), 0);
        EXPECT_FALSE(scan.ScanBusy());
        scan.StorePageNames();
        EXPECT_EQ(settings.ReadIni(c.address, "URL", "-"), "nothing");
    }
}

// A page the loader cannot load at all is not requested, makes no section of
// its own and is told once in a trouble record.
TEST_F(ScanTest, APageWithoutAUsableAddressIsToldAndMakesNoSection) {
    std::vector<std::tuple<QString, bool, QString>> scanned;
    QObject::connect(&scan, &crawl::PageScan::Scanned,
                     [&](const QString& name, bool loaded, const QString& failure) {
                         scanned.emplace_back(name, loaded, failure);
                     });
    std::vector<QStringList> troubles;
    QObject::connect(&scan, &crawl::PageScan::Trouble,
                     [&](const QString& text, const QString& address) {
                         troubles.push_back({text, address});
                     });
    const struct {
        QString address;
        const char* failure;
    } cases[] = {
        {"", "アドレスがありません"},
        {"http://", "読み込めるアドレスではありません"},
        {"ftp://files.example/", "読み込めるアドレスではありません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        scanned.clear();
        troubles.clear();
        const QByteArray before = folder.Read("pikomike.ini");
        scan.ScanPage("Bare page", c.address);
        EXPECT_EQ(scanned, (std::vector<std::tuple<QString, bool, QString>>{
                               {"Bare page", false, QString::fromUtf8(c.failure)}}));
        EXPECT_EQ(
            troubles,
            (std::vector<QStringList>{
                {QStringLiteral("「Bare page」は読み込めないアドレスのため読み込みませんでした"),
                 c.address}}));
        EXPECT_EQ(folder.Read("pikomike.ini"), before);
        EXPECT_FALSE(scan.ScanBusy());
    }
    EXPECT_TRUE(Requests().empty());
}

// The links of a page that the server answered with an error status are
// read as those of any page; only its outcome says it was not loaded.
TEST_F(ScanTest, TheLinksOfAnErrorStatusPageAreStillListed) {
    TestHttpServer gone;
    gone.Server().Get("/gone.html", [](const httplib::Request&, httplib::Response& reply) {
        reply.status = 410;
        reply.set_header("Connection", "close");  // the server stops at once
        reply.set_content(R"(<a href="/files/left.jpg">left</a>)", "text/html");
    });
    gone.Start();
    std::vector<std::tuple<QString, bool, QString>> scanned;
    QObject::connect(&scan, &crawl::PageScan::Scanned,
                     [&](const QString& name, bool loaded, const QString& failure) {
                         scanned.emplace_back(name, loaded, failure);
                     });
    scan.ScanPage("gone", gone.Url("/gone.html"));
    EXPECT_EQ(scanned,
              (std::vector<std::tuple<QString, bool, QString>>{{"gone", false, "410 Gone"}}));
    ASSERT_EQ(scan.EntryList().Count(), 1);
    EXPECT_EQ(scan.EntryList().Text(1), gone.Url("/files/left.jpg"));
}

TEST_F(ScanTest, ASubPageThatNeverAnswersIsGivenUpAfterTheTimeOut) {
    // The value is in seconds. The bound below is 995 ms, so a timer that fires up to 5 ms early
    // still passes.
    Set("CONF", "TIMEOUT", "1");
    QElapsedTimer clock;
    clock.start();
    scan.ScanPage("slow", Site("slow.html"));

    // Not before the full second the setting gives.
    EXPECT_GE(clock.elapsed(), 995);
    // Shows that the sub page was really asked for and not skipped. The row for after.zip then
    // shows that the scan went on once it had given up waiting.
    EXPECT_EQ(Count("/hold/h1.jpg.htm"), 1);
    EXPECT_EQ(RowsOf(scan.ListView2()),
              (Rows{{Site("files/after.zip"), Site("slow.html"), Site("slow.html")}}));
    EXPECT_FALSE(scan.ScanBusy());
}

TEST_F(ScanTest, APageThatNeverAnswersEndsTheScanAfterTheTimeOut) {
    Set("CONF", "TIMEOUT", "1");
    std::vector<std::tuple<QString, bool, QString>> scanned;
    QObject::connect(&scan, &crawl::PageScan::Scanned,
                     [&](const QString& name, bool loaded, const QString& failure) {
                         scanned.emplace_back(name, loaded, failure);
                     });
    const QString page = server.Url("/hold/page.html");
    scan.ScanPage("hung", page);

    EXPECT_EQ(Count("/hold/page.html"), 1);
    EXPECT_EQ(scan.ListView2().Count(), 0);
    EXPECT_FALSE(scan.ScanBusy());
    EXPECT_FALSE(scan.Browser1Done());
    scan.StorePageNames();
    EXPECT_EQ(settings.ReadIni(page, "URL", ""), "hung");

    // The next scan runs as usual.
    scan.ScanPage("direct", Site("direct.html"));
    EXPECT_EQ(scan.EntryList().Count(), 4);
    EXPECT_EQ(scanned, (std::vector<std::tuple<QString, bool, QString>>{
                           {"hung", false, "タイムアウト"}, {"direct", true, ""}}));
}

// A page on a schedule is scanned again and again; its files are candidates
// every time, but their origin rows stay those of the first scan, and files
// still waiting in the queue are not queued again.
TEST_F(ScanTest, ScansAgainQueueNothingStillWaitingAndAddNoOriginRows) {
    const QString page = Site("gallery.html");
    scan.ScanPage("gallery", page);
    const Rows origins = RowsOf(scan.ListView2());
    const int queued = scan.EntryList().Count();
    ASSERT_GT(queued, 0);
    for (int again = 2; again <= 3; ++again) {
        scan.ScanPage("gallery", page);
        EXPECT_EQ(scan.ListView1().Count(), queued);
        EXPECT_EQ(scan.EntryList().Count(), queued);
        EXPECT_EQ(RowsOf(scan.ListView2()), origins);
    }
}

// Each sub-page of a gallery that gives no file link is told once a scan,
// with the rule it missed; a sub-page whose file is already known, or that
// is loaded once for every extension its thumbnail names, is not told again.
TEST_F(ScanTest, ASubPageThatGivesNoFileLinkIsToldOnceAScan) {
    TestHttpServer galleries;
    auto& http = galleries.Server();
    const auto page = [&http](const std::string& path, const std::string& html) {
        http.Get(path, [html](const httplib::Request&, httplib::Response& reply) {
            reply.set_header("Connection", "close");  // the server stops at once
            reply.set_content(html, "text/html");
        });
    };
    page("/healthy.html", R"(<a href="h1.jpg.htm"><img src="t/h1.jpg"></a>
<a href="h2.jpg.htm"><img src="t/h2.gif" alt="jpg"></a>)");
    page("/h1.jpg.htm", R"(<a href="f/h1.jpg"><img src="t/h1.jpg"></a>)");
    page("/h2.jpg.htm", R"(<a href="f/h2.jpg"><img src="t/h2.gif" alt="jpg"></a>)");
    page("/broken.html", R"(<a href="gone.jpg.htm"><img src="t/gone.gif" alt="jpg"></a>
<a href="other.jpg.htm"><img src="t/other.jpg"></a>)");
    page("/other.jpg.htm", R"(<a href="f/other.jpg"><img src="big/other.jpg"></a>)");
    galleries.Start();
    std::vector<QStringList> troubles;
    QObject::connect(&scan, &crawl::PageScan::Trouble,
                     [&](const QString& text, const QString& address) {
                         troubles.push_back({text, address});
                     });
    const Rows told = {
        {QStringLiteral("サブページを読み込めませんでした（404 Not Found）"),
         galleries.Url("/gone.jpg.htm")},
        {QStringLiteral(
             R"(サブページに、サムネイルと同じ中身「<img src="t/other.jpg">」のリンクがありません)"),
         galleries.Url("/other.jpg.htm")},
        {QStringLiteral("「broken」にファイルへのリンクが見つかりませんでした。このページは"
                        "「サムネイルの先のページ」にすると 2 個のサムネイルの先を調べます。"
                        "「ページに表示された画像」にすると 2 個見つかります"),
         galleries.Url("/broken.html")},
    };
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        troubles.clear();
        scan.ScanPage("healthy", galleries.Url("/healthy.html"));
        // The second time round the files are known: still no record.
        history.Remember(galleries.Url("/f/h1.jpg"));
        history.Remember(galleries.Url("/f/h2.jpg"));
        EXPECT_EQ(troubles, Rows{});
        scan.ScanPage("broken", galleries.Url("/broken.html"));
        EXPECT_EQ(troubles, told);
    }
}

TEST_F(ScanTest, AnAddressFoundAgainElsewhereKeepsItsFirstOrigin) {
    const auto subPage = platform::HtmlDocument::Parse(R"(<a href="one.jpg"><b>x</b></a>)",
                                                       "http://sub.example/s/p.jpg.htm");
    scan.ExtractSubPage(subPage, "<b>x</b>", "http://sub.example/s/p.jpg.htm",
                        "http://sub.example/g.html", "gallery");
    // The same document still resolves against the address it was parsed with, so this call finds
    // the same file under another sub page, page and name. It is queued again, but its origin row
    // is not replaced.
    scan.ExtractSubPage(subPage, "<b>x</b>", "http://sub.example/t/q.jpg.htm",
                        "http://sub.example/h.html", "other");

    const QString file = "http://sub.example/s/one.jpg";
    EXPECT_EQ(RowsOf(scan.ListView1()), (Rows{{file, "gallery"}, {file, "other"}}));
    EXPECT_EQ(RowsOf(scan.ListView2()),
              (Rows{{file, "http://sub.example/s/p.jpg.htm", "http://sub.example/g.html"}}));
}

TEST_F(ScanTest, ExtractSubPageTakesTheFirstNewAnchorWithEqualMarkup) {
    // All four anchors have equal markup. "one.jpg" is in the history, "a8.jpg" carries the
    // advertising marker, "two.jpg" is the first new one, and the search ends there, so
    // "three.jpg" is not listed.
    const auto subPage = platform::HtmlDocument::Parse(
        R"(<a href="one.jpg"><b>x</b></a><a href="a8.jpg"><b>x</b></a>)"
        R"(<a href="two.jpg"><b>x</b></a><a href="three.jpg"><b>x</b></a>)",
        "http://sub.example/s/p.jpg.htm");
    folder.Write("down.txt", "one.jpg\r\n");
    const QString page = "http://sub.example/g.html";
    scan.ExtractSubPage(subPage, "<b>x</b>", "http://sub.example/s/p.jpg.htm", page, "gallery");
    // The markup is compared with its letter case: "<b>X</b>" matches no anchor, and the lists
    // keep their single row.
    scan.ExtractSubPage(subPage, "<b>X</b>", "http://sub.example/s/p.jpg.htm", page, "gallery");

    EXPECT_EQ(RowsOf(scan.ListView1()), (Rows{{"http://sub.example/s/two.jpg", "gallery"}}));
    EXPECT_EQ(RowsOf(scan.ListView2()),
              (Rows{{"http://sub.example/s/two.jpg", "http://sub.example/s/p.jpg.htm", page}}));
}

}  // namespace

// Pages no site means to send: a hundred thousand anchors, and bytes that
// are not the character set the page declares. Each still gives its links.
TEST_F(ScanTest, HugeAndBrokenPagesStillGiveTheirLinks) {
    constexpr int kAnchors = 100000;
    std::string huge = "<html><body>";
    for (int i = 0; i < kAnchors; ++i) {
        huge += "<a href=\"files/f" + std::to_string(i) + ".jpg\">" + std::to_string(i) + "</a>\n";
    }
    huge += "</body></html>";
    TestHttpServer hostile;
    // The handler refers to the string instead of copying it, so the string is declared before the
    // server and outlives it.
    hostile.Server().Get("/huge.html", [&huge](const httplib::Request&, httplib::Response& reply) {
        // Not as text/html, which the test server would spend seconds compressing.
        reply.set_content(huge, "application/octet-stream");
    });
    // The first two pages declare their character set in the header, the third only in a meta
    // element. Each body has bytes that are invalid there: in the UTF-8 page, "\xe3\x81" begins a
    // three-byte character that the closing tag cuts short.
    const struct {
        const char* path;
        const char* contentType;
        std::string body;
    } broken[] = {
        {"/utf8.html", "text/html; charset=UTF-8",
         "<a href=\"files/u.jpg\">\xff\xfe\xc3(\xe3\x81</a><p>\x80\x80</p>"},
        {"/sjis.html", "text/html; charset=Shift_JIS",
         "<a href=\"files/s.jpg\">\x82\xa0\xff\x81\x00\x81</a>\xa0\xfd"},
        {"/eucjp.html", "text/html",
         "<meta charset=\"EUC-JP\"><a href=\"files/e.jpg\">\x8e\xff\xa4</a>"},
    };
    for (const auto& page : broken) {
        // `page` is itself a reference, so the capture is bound to the array element and stays
        // valid after this pass of the loop.
        hostile.Server().Get(page.path, [&page](const httplib::Request&, httplib::Response& reply) {
            reply.set_content(page.body, page.contentType);
        });
    }
    hostile.Start();

    scan.ScanPage("huge", hostile.Url("/huge.html"));
    // An assertion that stops the test, because the texts read next need these rows. Rows count
    // from 1 and files from 0, so row 100000 holds f99999.jpg.
    ASSERT_EQ(scan.EntryList().Count(), kAnchors);
    EXPECT_EQ(scan.EntryList().Text(1), hostile.Url("/files/f0.jpg"));
    EXPECT_EQ(scan.EntryList().Text(kAnchors), hostile.Url("/files/f99999.jpg"));
    EXPECT_EQ(scan.ListView2().Count(), kAnchors);

    for (const auto& page : broken) {
        // Without this the count would still include the rows of the scans before.
        scan.EntryList().Clear();
        scan.ScanPage("broken", hostile.Url(page.path));
        ASSERT_EQ(scan.EntryList().Count(), 1) << page.path;
        EXPECT_TRUE(scan.EntryList().Text(1).endsWith(".jpg")) << page.path;
    }
}
