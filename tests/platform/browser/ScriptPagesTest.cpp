/*
 * Loads pages through a WebBrowser that runs their scripts by way of ScriptPages, and checks the
 * resulting anchors, request headers, proxy use and recovery from failures. The fixture's HTTP
 * handlers run on server threads, so they share results with the test through a mutex or atomics,
 * while signals fill plain lists as the test runs the event loop. Load starts a navigation and
 * waits for its completion, after which Targets reads the document for comparison with
 * ScriptTargets. A test that uses /hold waits for held before it acts and sets released before it
 * loads further pages.
 */
#include "platform/browser/ScriptPages.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QStringEncoder>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "ProcessTable.h"
#include "QStringPrinter.h"
#include "RecordingProxy.h"
#include "ScopedEnvironment.h"
#include "TestHttpServer.h"
#include "platform/browser/WebBrowser.h"
#include "platform/core/EventLoop.h"
#include "platform/net/CurlMulti.h"

using platform::ScriptPages;
using platform::WaitUntil;
using platform::WebBrowser;

namespace {

constexpr char kErrorText[] = "ページを表示できません。";
constexpr char kAgent[] = "pikomike-test/1.0";

// A page whose file links are made by its scripts: one written while the page
// is parsed, one added after a timer, two added after a fetch of a list.
std::string ScriptPage(const std::string& padding = {}) {
    // The timer's anchor goes into the div, which stands before whatever the fetch appends to the
    // body, so the document order is the same whichever finishes first. The padding sits in a
    // comment after the scripts and changes the page's size but not its anchors.
    return R"(<html><head><meta charset="utf-8"></head><body>
<a href="static.jpg">static</a>
<script>document.write('<a href="written.jpg">written</a>');</script>
<div id="later"></div>
<script>
setTimeout(function () {
  var a = document.createElement('a'); a.href = 'timer.jpg'; a.textContent = 'timer';
  document.getElementById('later').appendChild(a);
}, 200);
fetch('/list.json').then(function (r) { return r.json(); }).then(function (names) {
  names.forEach(function (name) {
    var a = document.createElement('a'); a.href = name; a.textContent = name;
    document.body.appendChild(a);
  });
});
</script><!-- )" +
           padding + R"( --></body></html>)";
}

// The engine's page processes below the program `root`: its zygote processes
// are its children, and the page processes are forked from them (and keep
// their command line).
QList<pid_t> PageProcessesBelow(pid_t root) {
    // One snapshot is searched for processes exactly two levels below root. With root 100, a child
    // 110 and its child 120, only 120 is returned: the parent of 110 is 100, whose own parent is
    // not 100. A process whose parent is not in the snapshot is passed over.
    const std::map<pid_t, ProcessInfo> processes = AllProcesses();
    QList<pid_t> pages;
    for (const auto& [pid, info] : processes) {
        const auto parent = processes.find(info.ppid);
        if (parent != processes.end() && parent->second.ppid == root) {
            pages.append(pid);
        }
    }
    return pages;
}

// What the server received with the latest request for one path. A header that was not sent reads
// as an empty string.
struct Seen {
    std::string referer;
    std::string agent;
    std::string agentLine;  // the header text's own USER_AGENT line
};

class ScriptPagesTest : public testing::Test {
  protected:
    void SetUp() override {
        auto& http = server.Server();
        http.Get("/list.json", [](const httplib::Request&, httplib::Response& reply) {
            reply.set_content(R"(["/f/fetched1.jpg", "/f/fetched2.jpg"])", "application/json");
        });
        http.Get("/page/(.+)", [this](const httplib::Request& request, httplib::Response& reply) {
            Record(request);
            const std::string name = request.matches[1];
            // Just below and just above what can be handed over to the engine.
            const std::map<std::string, std::size_t> padding = {{"large.html", 1900 * 1000},
                                                                {"big.html", 2100 * 1000}};
            // A name that is not in the table gets no padding. Any path below /page/ therefore
            // answers with the same scripts, and a test can pick a fresh name to tell its requests
            // apart.
            const auto it = padding.find(name);
            reply.set_content(ScriptPage(std::string(it == padding.end() ? 0 : it->second, 'x')),
                              "text/html");
        });
        http.Get("/sjis.html", [](const httplib::Request&, httplib::Response& reply) {
            QStringEncoder encoder("Shift_JIS");
            const QByteArray page = encoder.encode(
                QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                               "charset=Shift_JIS\"></head><body><script>document.write('<a "
                               "href=\"/写真.jpg\">写真</a>');</script></body></html>"));
            reply.set_content(page.toStdString(), "text/html");
        });
        http.Get("/favicon.ico",
                 [this](const httplib::Request& request, httplib::Response&) { Record(request); });
        http.Get("/hold", [this](const httplib::Request& request, httplib::Response& reply) {
            Record(request);
            // Set before the loop, so a test that sees it knows that the page's request is at the
            // server and still unanswered.
            held = true;
            // At most 3000 waits of 10 ms, about 30 seconds, so the handler ends even if nothing
            // sets released.
            for (int i = 0; i < 3000 && !released; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            reply.set_content("<body>late</body>", "text/html");
        });
        server.Start();
        QObject::connect(&browser, &WebBrowser::DocumentComplete,
                         [this](const QString& address) { completed << address; });
        QObject::connect(&scripts, &ScriptPages::Trouble,
                         [this](const QString& text, const QString& address) {
                             troubles << text + " " + address;
                         });
        browser.SetScriptPages(&scripts);
        browser.SetRunScripts(true);
        // Shorter than the 40 seconds Load waits, so a page that hangs ends with the browser's own
        // error document before the wait gives up.
        browser.SetTimeout(20000);
    }

    // Runs after a failed ASSERT too, so a handler still held returns at its next 10 ms check and
    // not after the full 30 seconds.
    void TearDown() override { released = true; }

    // Called on server threads. A second request for the same path replaces the first entry, so a
    // test that compares headers needs a path of its own for each request.
    void Record(const httplib::Request& request) {
        const std::lock_guard lock(mutex);
        seen[request.path] = {request.get_header_value("Referer"),
                              request.get_header_value("User-Agent"),
                              request.get_header_value("USER_AGENT")};
    }

    bool Requested(const std::string& path) {
        const std::lock_guard lock(mutex);
        return seen.count(path) > 0;
    }

    Seen SeenAt(const std::string& path) {
        const std::lock_guard lock(mutex);
        return seen[path];
    }

    // Loads `url`; true when exactly one document completed.
    bool Load(const QString& url, const QString& referer) {
        completed.clear();
        browser.Navigate2(url, "REFERER:" + referer + "\r\nUSER_AGENT:" + kAgent);
        const bool done = WaitUntil([this] { return !completed.isEmpty(); }, 40000);
        // Runs what is still queued, so that a second completion for the same navigation would be
        // counted and make the result false. An error document completes as well, so true does not
        // mean that the page itself was read.
        platform::Yield();
        return done && completed.size() == 1;
    }

    QStringList Targets() const {
        QStringList targets;
        for (const platform::Anchor anchor : browser.Document().Anchors()) {
            targets << anchor.Href();
        }
        return targets;
    }

    // The first three resolve against the page's address, so this fits pages directly below
    // /page/. The list follows the order in the document, not the order in which the scripts add
    // the links.
    QStringList ScriptTargets() const {
        return {server.Url("/page/static.jpg"), server.Url("/page/written.jpg"),
                server.Url("/page/timer.jpg"), server.Url("/f/fetched1.jpg"),
                server.Url("/f/fetched2.jpg")};
    }

    TestHttpServer server;
    std::mutex mutex;
    std::map<std::string, Seen> seen;
    std::atomic<bool> held{false};
    std::atomic<bool> released{false};
    platform::CurlMulti multi;
    // Declared before browser, and so destroyed after it: the pointer that SetUp hands to the
    // browser stays valid for the browser's whole life.
    ScriptPages scripts{PIKOMIKE_SCRIPTPAGE};
    WebBrowser browser{multi};
    QStringList completed;
    QStringList troubles;
};

TEST_F(ScriptPagesTest, TheAnchorsThatScriptsMakeComeInDocumentOrderOnlyWithScriptsRun) {
    const QString page = server.Url("/page/gallery.html");
    ASSERT_TRUE(Load(page, page));
    EXPECT_EQ(Targets(), ScriptTargets());
    EXPECT_EQ(browser.Document().Address(), page);
    EXPECT_TRUE(browser.Document().BodyOuterHTML().toString().startsWith("<body>"));
    EXPECT_EQ(browser.Document().Anchors()[1].InnerHTML().toString(), "written");

    // Nothing is shown, so no site icon is fetched.
    EXPECT_FALSE(Requested("/favicon.ico"));

    // The same page without scripts leaves the static link alone. The anchor tag inside the
    // document.write call is script text then and must not be read as markup.
    browser.SetRunScripts(false);
    ASSERT_TRUE(Load(page, page));
    EXPECT_EQ(Targets(), QStringList{server.Url("/page/static.jpg")});
    EXPECT_TRUE(troubles.isEmpty()) << troubles.join("\n").toStdString();
}

// The page and what its scripts fetch go through the proxy the loader names,
// else through the one the environment names, from the first page after a
// change on; the host does not resolve, so nothing reaches it any other way.
TEST_F(ScriptPagesTest, ThePagesRequestsGoThroughTheNamedProxyElseTheEnvironments) {
    // Both proxies stand in front of the same test server, so the pages come out alike and the
    // recorded request lines tell which way a request went.
    RecordingProxy named(server.Port());
    RecordingProxy environment(server.Port());
    const ScopedEnvironment httpProxy("http_proxy", environment.Address().toStdString());
    // Clients send a proxy the full address in the request line rather than the path alone, and
    // the whole line is compared.
    const auto requested = [](const RecordingProxy& proxy, const std::string& path) {
        const std::vector<std::string> lines = proxy.RequestLines();
        return std::find(lines.begin(), lines.end(), "GET http://site.test" + path + " HTTP/1.1") !=
               lines.end();
    };
    const QStringList targets = {
        "http://site.test/page/static.jpg", "http://site.test/page/written.jpg",
        "http://site.test/page/timer.jpg", "http://site.test/f/fetched1.jpg",
        "http://site.test/f/fetched2.jpg"};

    browser.SetProxy(named.Address());
    ASSERT_TRUE(Load("http://site.test/page/named.html", "http://site.test/"));
    EXPECT_EQ(Targets(), targets);
    EXPECT_TRUE(requested(named, "/page/named.html"));
    EXPECT_TRUE(requested(named, "/list.json"));
    EXPECT_TRUE(environment.RequestLines().empty());

    // An empty name gives the choice back to the environment. Each load uses a new path, so a
    // request line recorded earlier cannot satisfy a later check.
    browser.SetProxy({});
    ASSERT_TRUE(Load("http://site.test/page/environment.html", "http://site.test/"));
    EXPECT_EQ(Targets(), targets);
    EXPECT_TRUE(requested(environment, "/page/environment.html"));
    EXPECT_FALSE(requested(named, "/page/environment.html"));

    browser.SetProxy(named.Address());
    ASSERT_TRUE(Load("http://site.test/page/named-again.html", "http://site.test/"));
    EXPECT_TRUE(requested(named, "/page/named-again.html"));
    EXPECT_FALSE(requested(environment, "/page/named-again.html"));
    EXPECT_TRUE(troubles.isEmpty()) << troubles.join("\n").toStdString();
}

TEST_F(ScriptPagesTest, APageNamingItsCharsetOnlyInAMetaTagReadsRight) {
    ASSERT_TRUE(Load(server.Url("/sjis.html"), server.Url("/sjis.html")));
    ASSERT_EQ(browser.Document().Anchors().size(), 1);
    EXPECT_EQ(browser.Document().Anchors()[0].InnerHTML().toString(), "写真");
}

// The server sees the agent and the referer it was given; a referer that the
// engine would refuse to send is sent from a fetch of the page handed over,
// or by its origin alone for a page too large to hand over. The document is
// made by the page's scripts either way.
TEST_F(ScriptPagesTest, ThePageRequestCarriesTheAgentAndTheRefererAsGiven) {
    struct Case {
        std::string path;
        QString referer;  // "" : the page's own address
        std::string expected;
    };
    const std::string own = server.Url("/page/own.html").toStdString();
    // With 1,900,000 characters of padding large.html keeps the foreign referer whole; with
    // 2,100,000 big.html keeps its origin and loses list.html.
    const Case cases[] = {
        {"/page/own.html", "", own},
        {"/page/same-site.html", server.Url("/list/index.html"),
         server.Url("/list/index.html").toStdString()},
        {"/page/origin.html", "http://elsewhere.example/", "http://elsewhere.example/"},
        {"/page/elsewhere.html", "http://elsewhere.example/list.html?p=2",
         "http://elsewhere.example/list.html?p=2"},
        {"/page/large.html", "http://elsewhere.example/list.html",
         "http://elsewhere.example/list.html"},
        {"/page/big.html", "http://elsewhere.example/list.html", "http://elsewhere.example/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString page = server.Url(c.path);
        ASSERT_TRUE(Load(page, c.referer.isEmpty() ? page : c.referer));
        // The links are expected below the server's address also when the page was handed over, so
        // its relative links must still resolve against the address asked for.
        EXPECT_EQ(Targets(), ScriptTargets());
        const Seen request = SeenAt(c.path);
        EXPECT_EQ(request.referer, c.expected);
        EXPECT_EQ(request.agent, kAgent);
        EXPECT_EQ(request.agentLine, kAgent);
    }
}

TEST_F(ScriptPagesTest, AProgramKilledInThePageGivesTheErrorDocumentAndTheNextPageLoads) {
    completed.clear();
    browser.Navigate2(server.Url("/hold"), "REFERER:" + server.Url("/hold"));
    ASSERT_TRUE(WaitUntil([this] { return held.load(); }, 40000));
    // Checked before the kill: zero or a negative number would make kill signal a process group or
    // many processes instead of one.
    ASSERT_GT(scripts.ProcessId(), 0);
    ASSERT_EQ(::kill(pid_t(scripts.ProcessId()), SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([this] { return !completed.isEmpty(); }, 20000));
    EXPECT_TRUE(browser.Document().BodyOuterHTML().toString().contains(kErrorText));
    ASSERT_EQ(troubles.size(), 1);
    EXPECT_TRUE(troubles[0].contains("終了しました")) << troubles[0].toStdString();
    EXPECT_TRUE(troubles[0].endsWith(server.Url("/hold"))) << troubles[0].toStdString();
    released = true;

    const QString page = server.Url("/page/next.html");
    ASSERT_TRUE(Load(page, page));
    EXPECT_EQ(Targets(), ScriptTargets());
}

TEST_F(ScriptPagesTest, APageProcessKilledInThePageGivesTheErrorDocumentAndTheProgramGoesOn) {
    const QString page = server.Url("/page/first.html");
    ASSERT_TRUE(Load(page, page));
    const qint64 program = scripts.ProcessId();

    completed.clear();
    browser.Navigate2(server.Url("/hold"), "REFERER:" + page);
    ASSERT_TRUE(WaitUntil([this] { return held.load(); }, 20000));
    const QList<pid_t> pageProcesses = PageProcessesBelow(pid_t(program));
    // An empty list would make the loop below do nothing and leave the page to end by its
    // time-out.
    ASSERT_FALSE(pageProcesses.isEmpty());
    for (const pid_t pageProcess : pageProcesses) {
        ::kill(pageProcess, SIGKILL);
    }
    ASSERT_TRUE(WaitUntil([this] { return !completed.isEmpty(); }, 20000));
    EXPECT_TRUE(browser.Document().BodyOuterHTML().toString().contains(kErrorText));
    released = true;

    ASSERT_TRUE(Load(page, page));
    EXPECT_EQ(Targets(), ScriptTargets());
    EXPECT_EQ(scripts.ProcessId(), program);
}

// Pages asked for at once are loaded one after the other; one that fails
// leaves the next a page of its own.
TEST_F(ScriptPagesTest, PagesAskedForAtOnceAreAnsweredInTurnAlsoAfterAFailure) {
    // Filled by the callbacks in the order in which the answers arrive, so the index also checks
    // that the failed page is answered first.
    QList<platform::scriptpage::Answer> answers;
    const auto request = [this](const QString& url) {
        platform::scriptpage::Request r;
        r.url = url;
        r.agent = kAgent;
        // A point in time on the monotonic clock and not a duration. It is set when the request is
        // made, so time spent waiting for its turn counts as well.
        r.deadlineMs = platform::scriptpage::MonotonicMs() + 20000;
        return r;
    };
    for (const QString& url :
         {QString("http://127.0.0.1:9/refused.html"), server.Url("/page/after-failure.html")}) {
        scripts.Load(request(url),
                     [&](const platform::scriptpage::Answer& answer) { answers << answer; });
    }
    ASSERT_TRUE(WaitUntil([&] { return answers.size() == 2; }, 40000));
    EXPECT_FALSE(answers[0].ok);
    ASSERT_TRUE(answers[1].ok) << answers[1].error.toStdString();
    EXPECT_EQ(answers[1].url, server.Url("/page/after-failure.html"));
    EXPECT_EQ(answers[1].anchors.size(), 5);
}

TEST_F(ScriptPagesTest, APageThatNeverFinishesEndsAtItsTimeOutAndTheProgramGoesOn) {
    const QString page = server.Url("/page/first.html");
    ASSERT_TRUE(Load(page, page));
    const qint64 program = scripts.ProcessId();

    // One second against a reply held for up to 30, so the time-out is what ends the page. Load
    // still returns true, because the error document completes like any other.
    browser.SetTimeout(1000);
    ASSERT_TRUE(Load(server.Url("/hold"), page));
    EXPECT_TRUE(browser.Document().BodyOuterHTML().toString().contains(kErrorText));
    released = true;

    browser.SetTimeout(20000);
    ASSERT_TRUE(Load(page, page));
    EXPECT_EQ(Targets(), ScriptTargets());
    // It answered in time by itself, so it was not killed.
    EXPECT_EQ(scripts.ProcessId(), program);
    EXPECT_TRUE(troubles.isEmpty()) << troubles.join("\n").toStdString();
}

}  // namespace
