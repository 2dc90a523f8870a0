/*
 * Drives a WebBrowser against local servers and checks the document it ends up with, from headers
 * and redirects to charsets, failures, cookies, stopped loads and pages fetched ahead. The
 * fixture's handlers run on server threads: they serve pages from a map and report progress
 * through atomics, while DocumentComplete adds to a list as the test runs the event loop. Load
 * covers one whole navigation; tests that interrupt a load at the server call Navigate2 themselves
 * and wait for stallStarted first. A failed load ends in an error document, so failure shows in
 * the document's text and not as a missing completion.
 */
#include "platform/browser/WebBrowser.h"

#include <gtest/gtest.h>

#include <QStringEncoder>
#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "QStringPrinter.h"
#include "ScriptedServer.h"
#include "TestHttpServer.h"
#include "platform/core/EventLoop.h"
#include "platform/net/CurlMulti.h"

using platform::CurlMulti;
using platform::WaitUntil;
using platform::WebBrowser;

namespace {

constexpr char kHeaderText[] = "REFERER:http://ref.example/list.html\r\nUSER_AGENT:pikomike/1.0";
constexpr char kErrorText[] = "ページを表示できません。";

// Returns the encoded bytes, not text. Which charset names work beyond the Unicode ones and
// Latin-1 depends on how Qt was built.
std::string Encode(const char* charset, const QString& text) {
    QStringEncoder encoder(charset);
    return QByteArray(encoder.encode(text)).toStdString();
}

struct Page {
    std::string body;
    std::string contentType;
};

class WebBrowserTest : public testing::Test {
  protected:
    void SetUp() override {
        QObject::connect(&browser, &WebBrowser::DocumentComplete,
                         [this](const QString& address) { completed << address; });
        auto& http = server.Server();
        http.Get("/page/(.+)", [this](const httplib::Request& request, httplib::Response& reply) {
            const auto it = pages.find(request.matches[1]);
            if (it == pages.end()) {
                reply.status = 404;
                reply.set_content(
                    "<html><body><h1>見つかりません</h1><a href=\"/\">戻る</a></body>"
                    "</html>",
                    "text/html; charset=UTF-8");
                return;
            }
            reply.set_content(it->second.body, it->second.contentType);
        });
        http.Get("/echo", [](const httplib::Request& request, httplib::Response& reply) {
            reply.set_content("<body>" + request.get_header_value("Referer") + "|" +
                                  request.get_header_value("User-Agent") + "|" +
                                  request.get_header_value("USER_AGENT") + "</body>",
                              "text/html");
        });
        // Shows the cookie that came with the request and sets one for later requests, so the
        // first load shows empty brackets and the next one the cookie. It has no expiry, which
        // makes it a session cookie.
        http.Get("/cookie", [](const httplib::Request& request, httplib::Response& reply) {
            reply.set_header("Set-Cookie", "sid=42; Path=/");
            reply.set_content("<body>[" + request.get_header_value("Cookie") + "]</body>",
                              "text/html");
        });
        http.Get("/moved", [](const httplib::Request&, httplib::Response& reply) {
            reply.set_redirect("/page/dir/list.html");
        });
        http.Get("/loop", [](const httplib::Request&, httplib::Response& reply) {
            reply.set_redirect("/loop");
        });
        http.Get("/to-file", [](const httplib::Request&, httplib::Response& reply) {
            reply.set_redirect("file:///etc/passwd");
        });
        http.Get("/stall", [this](const httplib::Request&, httplib::Response& reply) {
            stallStarted = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            reply.set_content("<body>late</body>", "text/html");
            // Marks the end of the handler, not the arrival of the reply, which is why tests wait
            // a little longer after seeing it.
            stallServed = true;
        });
        http.Get("/ahead", [this](const httplib::Request& request, httplib::Response& reply) {
            ++aheadRequests;
            // The 1000 spaces make the body larger than the budget of 100 used below, whatever
            // referer it carries.
            reply.set_content(
                "<body>" + request.get_header_value("REFERER") + "</body>" + std::string(1000, ' '),
                "text/html");
        });
        http.Get("/huge", [](const httplib::Request&, httplib::Response& reply) {
            reply.set_content(std::string(33 * 1024 * 1024, 'x'), "text/html");
        });
        // Seen from /page/dir/, x.jpg becomes /page/dir/x.jpg and ../y.jpg becomes /page/y.jpg. In
        // the next page the base /page/other/ takes that role, giving /page/other/z.jpg and
        // /page/w.jpg.
        pages["dir/list.html"] = {"<a href=x.jpg>x</a><a href=../y.jpg>y</a>", "text/html"};
        pages["dir/based.html"] = {
            "<head><base href=/page/other/></head><a href=z.jpg>z</a><a href=../w.jpg>w</a>",
            "text/html"};
        server.Start();
    }

    // Loads `url` and checks that exactly one DocumentComplete reports it.
    void Load(const QString& url, const QString& headerText = kHeaderText) {
        completed.clear();
        browser.Navigate2(url, headerText);
        // Even a load that fails at once must report through the event loop, so a caller is not
        // called back from inside Navigate2.
        EXPECT_TRUE(completed.isEmpty()) << "reported before the event loop ran";
        ASSERT_TRUE(WaitUntil([this] { return !completed.isEmpty(); }, 20000)) << url.toStdString();
        platform::Yield();
        // The list equality also catches a second completion, which Yield has given a chance to
        // arrive. The expected address is the document's own, since a redirect makes it differ
        // from url.
        EXPECT_EQ(completed, QStringList{browser.Document().Address()});
    }

    // Served under /page/; filled before the server starts.
    std::map<std::string, Page> pages;
    std::atomic<bool> stallStarted{false};
    std::atomic<bool> stallServed{false};
    std::atomic<int> aheadRequests{0};
    // Declared after the map and the flags, and so destroyed before them, as its handlers use
    // both.
    TestHttpServer server;
    CurlMulti multi;
    WebBrowser browser{multi};
    QStringList completed;
};

}  // namespace

TEST_F(WebBrowserTest, SendsTheHeaderLinesAndTheAgentAsUserAgent) {
    // The second text shows that the space after a colon and the blank lines at the end do not
    // reach the header values.
    const struct {
        const char* headerText;
        const char* body;
    } cases[] = {
        {kHeaderText, "<body>http://ref.example/list.html|pikomike/1.0|pikomike/1.0</body>"},
        {"REFERER: http://ref.example/\r\nUSER_AGENT: ie\r\n\r\n",
         "<body>http://ref.example/|ie|ie</body>"},
    };
    for (const auto& c : cases) {
        Load(server.Url("/echo"), c.headerText);
        EXPECT_EQ(browser.Document().BodyOuterHTML().toString(), c.body);
        EXPECT_EQ(browser.Document().Address(), server.Url("/echo"));
    }
}

TEST_F(WebBrowserTest, FollowsRedirectsAndResolvesAgainstTheFinalAddressOrTheBase) {
    Load(server.Url("/moved"));
    EXPECT_EQ(completed, QStringList{server.Url("/page/dir/list.html")});
    ASSERT_EQ(browser.Document().Anchors().size(), 2);
    EXPECT_EQ(browser.Document().Anchors()[0].Href(), server.Url("/page/dir/x.jpg"));
    EXPECT_EQ(browser.Document().Anchors()[1].Href(), server.Url("/page/y.jpg"));

    Load(server.Url("/page/dir/based.html"));
    ASSERT_EQ(browser.Document().Anchors().size(), 2);
    EXPECT_EQ(browser.Document().Anchors()[0].Href(), server.Url("/page/other/z.jpg"));
    EXPECT_EQ(browser.Document().Anchors()[1].Href(), server.Url("/page/w.jpg"));
}

TEST_F(WebBrowserTest, ReadsJapanesePagesInTheirCharset) {
    const QString text = QStringLiteral("画像の一覧です。クリックしてください");
    const QString halfWidth = QStringLiteral("ｶﾞｿﾞｳﾉｲﾁﾗﾝ");  // reads as EUC-JP, too
    const auto page = [](const QString& head, const QString& words) {
        return "<html><head>" + head + "</head><body><a href=a.jpg>" + words + "</a></body></html>";
    };
    // These pages are all served as plain text/html. Where the page has no meta tag either, the
    // charset has to be told from the bytes; where it has one, the tag has to win.
    const struct {
        const char* name;
        QString text;
        std::string body;
    } cases[] = {
        {"sjis", text, Encode("Shift_JIS", page("", text))},
        {"sjis-meta", halfWidth,
         Encode("Shift_JIS", page("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                                  "charset=Shift_JIS\">",
                                  halfWidth))},
        {"euc", text, Encode("EUC-JP", page("", text))},
        {"utf8-meta", text, Encode("UTF-8", page("<meta charset=\"utf-8\">", text))},
    };
    for (const auto& c : cases) {
        // The map has no lock, so entries go in before the navigation that makes a handler read
        // them.
        pages[c.name] = {c.body, "text/html"};
    }
    for (const auto& c : cases) {
        Load(server.Url(std::string("/page/") + c.name));
        ASSERT_EQ(browser.Document().Anchors().size(), 1) << c.name;
        EXPECT_EQ(browser.Document().Anchors()[0].InnerHTML().toString(), c.text) << c.name;
    }
}

TEST_F(WebBrowserTest, SameAnchorMarkupReadsTheSameOnDifferentPages) {
    const QString anchor =
        QStringLiteral("<a href=\"a.jpg.htm\"><IMG SRC=a_s.jpg ALT='写真 a'></a>");
    pages["list"] = {Encode("Shift_JIS", "<table><tr><td>" + anchor + "<td>b</table>"),
                     "text/html"};
    pages["a.jpg.htm"] = {Encode("UTF-8", "<div class=photo>\n<p>" + anchor + "</p></div>"),
                          "text/html; charset=utf-8"};
    QStringList inner;
    for (const char* path : {"/page/list", "/page/a.jpg.htm"}) {
        Load(server.Url(path));
        ASSERT_EQ(browser.Document().Anchors().size(), 1) << path;
        inner << browser.Document().Anchors()[0].InnerHTML().toString();
    }
    // The markup comes back as it was written, with the capitals, the missing quotes and the
    // single quotes kept.
    EXPECT_EQ(inner, QStringList(2, QStringLiteral("<IMG SRC=a_s.jpg ALT='写真 a'>")));
}

TEST_F(WebBrowserTest, AnHttpErrorShowsTheServersOwnPage) {
    Load(server.Url("/page/missing"));
    EXPECT_EQ(browser.Document().BodyOuterHTML().toString(),
              QStringLiteral("<body><h1>見つかりません</h1><a href=\"/\">戻る</a></body>"));
    ASSERT_EQ(browser.Document().Anchors().size(), 1);
    EXPECT_EQ(browser.Document().Anchors()[0].Href(), server.Url("/"));
}

TEST_F(WebBrowserTest, AFailedLoadShowsTheErrorDocumentAtTheRequestedAddress) {
    // A server that was started and stopped leaves a port with no listener, so connecting to it is
    // refused.
    TestHttpServer closed;
    closed.Start();
    const QString refused = closed.Url("/x");
    closed.Stop();
    const struct {
        QString address;
        std::uint32_t timeoutMs;
    } cases[] = {
        {refused, 0},
        {server.Url("/stall"), 200},
        {server.Url("/huge"), 0},
        {server.Url("/loop"), 0},
        {server.Url("/to-file"), 0},
        {"ftp://127.0.0.1/x", 0},
        {"file:///etc/passwd", 0},
        {"javascript:alert(1)", 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        // Set for each case, since the value stays in force and the 200 ms would otherwise carry
        // over. Zero sets no time-out, so those cases must fail by themselves.
        browser.SetTimeout(c.timeoutMs);
        Load(c.address);
        EXPECT_TRUE(browser.Document().BodyOuterHTML().toString().contains(kErrorText))
            << c.address.toStdString();
        // The address stays the one asked for, also after redirects: /loop and /to-file report
        // themselves and not their targets.
        EXPECT_EQ(browser.Document().Address(), c.address);
    }
}

// Pages whose end cannot be told, and one that trickles a byte every 200 ms
// (without a time-out of its own, so only the slowest rate ends it), fail
// as a download would; lengths that agree frame the page.
TEST_F(WebBrowserTest, APageOfDisagreeingLengthsOrBelowTheSlowestRateShowsTheErrorDocument) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
    const std::string page = "<a href=a.jpg>a</a>";
    // The page is 19 characters long: 14 for the opening tag, 1 for the text and 4 for the closing
    // tag. A length of 19 thus fits and 40 does not, and a length given twice counts when both
    // values agree.
    const struct {
        std::string reply;
        ScriptedServer::End end;
        bool loads;
    } cases[] = {
        {head + "Content-Length: 40\r\nContent-Length: 19\r\n\r\n" + page,
         ScriptedServer::End::Close, false},
        {head + "Content-Length: 19, 40\r\n\r\n" + page, ScriptedServer::End::Close, false},
        {head + "Content-Length: 1000000\r\n\r\n" + page, ScriptedServer::End::Trickle, false},
        {head + "Content-Length: 19\r\nContent-Length: 19\r\n\r\n" + page,
         ScriptedServer::End::Close, true},
        {head + "content-length: 19 , 19\r\n\r\n" + page, ScriptedServer::End::Close, true},
    };
    browser.SetTimeout(0);
    // One byte per 200 ms is 5 bytes a second, below the 100 set here; at that rate the announced
    // 1,000,000 bytes would take more than two days.
    browser.SetLowSpeedLimit({100, 2});
    for (const auto& c : cases) {
        ScriptedServer hostile(c.reply, c.end);
        Load(hostile.Url("/page.html"));
        EXPECT_EQ(browser.Document().BodyOuterHTML().toString().contains(kErrorText), !c.loads)
            << c.reply;
        // The failing replies carry the whole anchor as well, so a count of zero shows that
        // nothing of a broken page is kept.
        EXPECT_EQ(browser.Document().Anchors().size(), c.loads ? 1 : 0) << c.reply;
    }
}

TEST_F(WebBrowserTest, KeepsTheSessionCookiesFromPageToPage) {
    const auto body = [this] { return browser.Document().BodyOuterHTML().toString(); };
    Load(server.Url("/cookie"));
    EXPECT_TRUE(body().contains("[]")) << body().toStdString();
    Load(server.Url("/cookie"));
    EXPECT_TRUE(body().contains("[sid=42]")) << body().toStdString();
    Load("ftp://127.0.0.1/x");
    Load(server.Url("/cookie"));
    EXPECT_TRUE(body().contains("[sid=42]")) << body().toStdString();
}

TEST_F(WebBrowserTest, ANewNavigationAbandonsTheEarlierOne) {
    const QString list = server.Url("/page/dir/list.html");
    // A load that the server is working on.
    browser.Navigate2(server.Url("/stall"), kHeaderText);
    ASSERT_TRUE(WaitUntil([this] { return stallStarted.load(); }, 5000));
    Load(list);
    // A load that failed at once: its completion is already queued.
    browser.Navigate2("ftp://127.0.0.1/x", kHeaderText);
    // Load clears the list right after the failed navigation, so a completion left over from it
    // would show up here as an unexpected entry.
    Load(list);
    EXPECT_EQ(browser.Document().Anchors().size(), 2);
    // Until the abandoned reply has been served, the check for a late completion would prove
    // nothing; the 300 ms after it leave time for the reply to travel.
    ASSERT_TRUE(WaitUntil([this] { return stallServed.load(); }, 5000));
    EXPECT_FALSE(WaitUntil([this] { return completed.size() > 1; }, 300));
    EXPECT_EQ(completed, QStringList{list});
}

TEST_F(WebBrowserTest, AStoppedNavigationReportsNothingAndLeavesTheDocument) {
    const QString list = server.Url("/page/dir/list.html");
    // Gives the stopped loads a document to leave in place. Its completion stays in the list,
    // which is why the check below looks for more than one entry.
    Load(list);
    browser.Navigate2(server.Url("/stall"), kHeaderText);
    ASSERT_TRUE(WaitUntil([this] { return stallStarted.load(); }, 5000));
    browser.Stop();
    // A failed load's completion is queued at once; stopping drops it too.
    browser.Navigate2("ftp://127.0.0.1/x", kHeaderText);
    browser.Stop();
    ASSERT_TRUE(WaitUntil([this] { return stallServed.load(); }, 5000));
    EXPECT_FALSE(WaitUntil([this] { return completed.size() > 1; }, 300));
    EXPECT_EQ(completed, QStringList{list});
    EXPECT_EQ(browser.Document().Anchors().size(), 2);
}

TEST_F(WebBrowserTest, AFetchMadeAheadStandsInOnlyForTheSameRequestWithItsWholeBody) {
    const QString url = server.Url("/ahead");
    const QString otherHeader = "REFERER:http://other.example/\r\nUSER_AGENT:pikomike/1.0";
    // One request at the server means that the fetched page was used; two mean that Navigate2
    // asked again. The budget of 1 << 20, or 1,048,576 bytes, holds the page of a little over
    // 1000, and the one of 100 does not.
    const struct {
        const char* what;
        QString fetchedWith;
        qsizetype budget;
        int requests;  // at the server, the fetch ahead's included
        const char* referer;
    } cases[] = {
        {"the same request", kHeaderText, 1 << 20, 1, "http://ref.example/list.html"},
        {"another referer", otherHeader, 1 << 20, 2, "http://ref.example/list.html"},
        {"a body past its budget", kHeaderText, 100, 2, "http://ref.example/list.html"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        aheadRequests = 0;
        completed.clear();
        // Lives until the end of the round, as the fetch is given its address and the bytes held
        // are read again after the page was shown.
        platform::BodyBudget budget{each.budget};
        std::shared_ptr<platform::PageFetch> ahead =
            browser.FetchAhead(url, each.fetchedWith, &budget);
        ASSERT_TRUE(WaitUntil([&] { return ahead->HasEnded(); }, 20000));
        EXPECT_LE(budget.held, budget.cap);
        EXPECT_TRUE(completed.isEmpty());  // what the browser shows is untouched

        browser.Navigate2(url, kHeaderText, std::move(ahead));
        ASSERT_TRUE(WaitUntil([this] { return !completed.isEmpty(); }, 20000));
        EXPECT_EQ(aheadRequests, each.requests);
        // Compares the beginning only, because the padding follows the body. In the second case
        // this shows that the page fetched with the other referer was dropped.
        EXPECT_TRUE(browser.Document().BodyOuterHTML().toString().startsWith(
            QStringLiteral("<body>") + each.referer + "</body>"))
            << browser.Document().BodyOuterHTML().toString().left(80).toStdString();
        EXPECT_EQ(budget.held, 0);  // the page read gives its bytes back
    }
}
