#include "platform/net/Inet.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <QDir>

#include "KeepAliveServer.h"
#include "PrivateTmpfs.h"
#include "RecordingProxy.h"
#include "ScriptedServer.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "platform/core/EventLoop.h"
#include "platform/net/CurlMulti.h"
#include "platform/net/CurlThreads.h"
#include "platform/net/FileOrigin.h"

using platform::CurlMulti;
using platform::Inet;
using platform::InetError;
using platform::WaitUntil;

namespace {

// The agent is not ASCII, so the echo test also shows that its bytes get through unchanged.
constexpr char kHeaders[] = "REFERER: http://ref.example/page\r\nUSER_AGENT: ぴこみけ\r\n\r\n";

// One slot with what it reported; its bodies go to a folder of its own
// unless it is given one.
struct Slot {
    // Declared first because partFolder is derived from it, and destroyed last, after inet has
    // finished with the files inside.
    TempFolder folder;
    QString partFolder;
    Inet inet;
    std::vector<int> states;

    Slot(CurlMulti& multi, int index, const QString& parts = {})
        : partFolder(parts.isEmpty() ? folder.File("parts") : parts),
          inet(multi, index, partFolder) {
        // The handler holds `this`, so a Slot must not move; tests with many slots keep them
        // behind unique_ptrs.
        QObject::connect(&inet, &Inet::StateChanged, [this, index](int reported, int state) {
            EXPECT_EQ(reported, index);
            states.push_back(state);
        });
    }
    // Looks at the last state only, so it is false before the first report and while a transfer is
    // between states.
    bool Ended() const { return !states.empty() && (states.back() == 11 || states.back() == 12); }
    bool Run(const QString& url, std::uint32_t timeoutMs = 20000) {
        // Without this the 12 of an earlier run would make Ended true at once, before the new
        // request had reported anything.
        states.clear();
        inet.Execute(url, "GET", {}, kHeaders);
        return WaitUntil([this] { return Ended(); }, timeoutMs);
    }
    QStringList PartFiles() const { return QDir(partFolder).entryList(QDir::Files); }
    // Reads until GetChunk hands back an empty piece, which marks the end. That empty piece is
    // recorded in `pieces` too, so a 3000-byte body gives 1024, 1024, 952, 0.
    QByteArray ReadBody(std::vector<int>* pieces = nullptr) {
        QByteArray body;
        for (;;) {
            const QByteArray piece = inet.GetChunk(1024);
            if (pieces) {
                pieces->push_back(int(piece.size()));
            }
            if (piece.isEmpty()) {
                return body;
            }
            body += piece;
        }
    }
};

// Every case runs twice: with the multi handle on the test's own thread, and
// on a thread of its own as the transfer engine runs it, where libcurl's
// callbacks run there and the states still arrive here.
class InetTest : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        server.Server().Get("/bytes/(\\d+)",
                            [](const httplib::Request& request, httplib::Response& response) {
                                // The body runs through the alphabet by position, so lost or
                                // swapped pieces can be noticed: /bytes/5 is "abcde" and byte 26
                                // is 'a' again.
                                std::string body(std::stoul(request.matches[1]), 'x');
                                for (size_t i = 0; i < body.size(); ++i) {
                                    body[i] = char('a' + i % 26);
                                }
                                response.set_header("X-Test", "yes");
                                response.set_content(body, "application/octet-stream");
                            });
        server.Server().Get(
            "/echo", [](const httplib::Request& request, httplib::Response& response) {
                // Returns the agent twice, once from the standard User-Agent header and once from
                // the USER_AGENT line as written in the header text.
                response.set_content(request.get_header_value("REFERER") + "|" +
                                         request.get_header_value("User-Agent") + "|" +
                                         request.get_header_value("USER_AGENT"),
                                     "text/plain");
            });
        server.Server().Get("/moved", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/bytes/5");
        });
        server.Server().Get("/stall", [](const httplib::Request&, httplib::Response& response) {
            // Silent for longer than the time-out of 1 that the error test sets.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            response.set_content("late", "text/plain");
        });
        server.Server().Get("/slow", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "text/plain", [](size_t offset, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    sink.write("slow", 4);
                    // `offset` counts the bytes sent before this call. The call at 404 is the
                    // first above 400, so the body is 102 pieces of 4 bytes and takes about five
                    // seconds if nobody stops it.
                    if (offset > 400) {
                        sink.done();
                    }
                    return true;
                });
        });
        // 2.5 s of body in pieces 100 ms apart.
        server.Server().Get("/trickle", [](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "text/plain", [](size_t offset, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    sink.write("drip", 4);
                    // The call at offset 96 sends the 25th piece and ends the body at exactly 100
                    // bytes.
                    if (offset + 4 == 100) {
                        sink.done();
                    }
                    return true;
                });
        });
        server.Start();
    }

    // The order of these members matters. `multi` refers to one of the two handles above it, so
    // both must exist before it is bound, and the server, being first, is destroyed after the
    // handles have closed their connections.
    TestHttpServer server;
    // Stays null in the runs on the test's own thread; `multi` then refers to ownMulti and never
    // touches it.
    std::unique_ptr<platform::CurlThreads> threads =
        GetParam() ? std::make_unique<platform::CurlThreads>(1) : nullptr;
    CurlMulti ownMulti;
    CurlMulti& multi = GetParam() ? threads->Multi(0) : ownMulti;
};

}  // namespace

// Names the two runs by their threading, so a failure shows at once which of them it belongs to.
INSTANTIATE_TEST_SUITE_P(Inet, InetTest, testing::Bool(), [](const auto& info) {
    return info.param ? "MultiOnItsOwnThread" : "MultiOnThisThread";
});

TEST_P(InetTest, ReportsStatesInOrderAndSkipsResolvingOnAReusedConnection) {
    Slot slot(multi, 3);
    ASSERT_TRUE(slot.Run(server.Url("/bytes/10")));
    // The first run has to resolve and connect, which gives states 1 and 2. The second finds the
    // connection still open in the pool of `multi` and starts at 3, so both runs must use the same
    // handle.
    EXPECT_EQ(slot.states, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 12}));
    EXPECT_FALSE(slot.inet.StillExecuting());
    ASSERT_TRUE(slot.Run(server.Url("/bytes/10")));
    EXPECT_EQ(slot.states, (std::vector<int>{3, 4, 5, 6, 7, 8, 12}));
}

TEST_P(InetTest, HandsTheBodyOverInPiecesOfAtMost1024Bytes) {
    Slot slot(multi, 1);
    struct Case {
        int size;
        std::vector<int> pieces;
    };
    // The sizes cover a short last piece, an empty body that yields just the end marker, and a
    // single byte past a full piece.
    const Case cases[] = {{3000, {1024, 1024, 952, 0}}, {0, {0}}, {1025, {1024, 1, 0}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(slot.Run(server.Url("/bytes/" + std::to_string(c.size))));
        std::vector<int> pieces;
        const QByteArray body = slot.ReadBody(&pieces);
        EXPECT_EQ(pieces, c.pieces) << c.size;
        EXPECT_EQ(body.size(), c.size);
        if (c.size > 0) {
            EXPECT_EQ(body.front(), 'a');
            // Follows from the pattern of /bytes: for 1025 the last index is 1024, and 1024 % 26
            // is 10, a 'k'.
            EXPECT_EQ(body.back(), char('a' + (c.size - 1) % 26));
        }
    }
}

TEST_P(InetTest, HeaderTextIsTheFinalResponseWithItsStatusLine) {
    Slot slot(multi, 1);
    // Two responses arrive here, the 302 and then the 200 of /bytes/5; the header text has to
    // start afresh with the second.
    ASSERT_TRUE(slot.Run(server.Url("/moved")));
    const QString header = slot.inet.GetHeader();
    EXPECT_TRUE(header.startsWith("HTTP/1.1 200 OK\r\n")) << header.toStdString();
    EXPECT_TRUE(header.contains("X-Test: yes\r\n"));
    EXPECT_FALSE(header.contains("302"));
    EXPECT_EQ(slot.ReadBody(), "abcde");

    // Byte for byte: odd blanks, a Latin-1 byte and the empty end line stay.
    const std::string block =
        "HTTP/1.1 200 OK\r\nX-Odd:  two  blanks \r\nContent-Length: 3\r\n"
        "X-Latin: caf\xe9\r\n\r\n";
    ScriptedServer scripted(block + "abc", ScriptedServer::End::Close);
    Slot exact(multi, 2);
    ASSERT_TRUE(exact.Run(scripted.Url("/exact")));
    // fromLatin1 turns each byte into the character of the same value, so the lone 0xE9, which is
    // not valid UTF-8, must come back as one character and not as a replacement mark.
    EXPECT_EQ(exact.inet.GetHeader(), QString::fromLatin1(block));
    EXPECT_EQ(exact.ReadBody(), "abc");
}

TEST_P(InetTest, SendsTheHeaderLinesAndTheAgentAsUserAgent) {
    Slot slot(multi, 1);
    ASSERT_TRUE(slot.Run(server.Url("/echo")));
    EXPECT_EQ(QString::fromUtf8(slot.ReadBody()),
              QStringLiteral("http://ref.example/page|ぴこみけ|ぴこみけ"));
}

// The part file carries the address it came from and the referer sent, so
// that a save which renames it into place need not write them.
TEST_P(InetTest, ABodysFileCarriesItsAddressAndReferer) {
    Slot slot(multi, 1);
    for (const int size : {10, 0}) {
        const QString url = server.Url("/bytes/" + std::to_string(size));
        ASSERT_TRUE(slot.Run(url));
        const platform::BodyFile body = slot.inet.TakeBody();
        ASSERT_TRUE(body.Exists()) << size;
        EXPECT_TRUE(body.Marked()) << size;
        QByteArray origin;
        EXPECT_EQ(platform::ReadOrigin(body.Path(), origin), platform::OriginRead::Found);
        EXPECT_EQ(origin, url.toUtf8());
        char referrer[64] = {};
        const ssize_t length = ::getxattr(QFile::encodeName(body.Path()).constData(),
                                          platform::kReferrerAttribute, referrer, sizeof referrer);
        EXPECT_EQ(QByteArray(referrer, int(std::max<ssize_t>(length, 0))),
                  "http://ref.example/page");
    }
}

TEST_P(InetTest, ErrorsEndInState11WithCodeAndText) {
    // Started and stopped just to learn a port on which nothing listens any more, so that
    // connecting to it is refused.
    TestHttpServer closed;
    closed.Start();
    const QString refused = closed.Url("/x");
    closed.Stop();

    Slot slot(multi, 2);
    ASSERT_TRUE(slot.Run(refused));
    EXPECT_EQ(slot.states.back(), 11);
    EXPECT_EQ(slot.inet.ResponseCode(), int(CURLE_COULDNT_CONNECT));
    EXPECT_FALSE(slot.inet.ResponseInfo().isEmpty());

    // A limit of 1 lies below the 1.5 s for which /stall keeps silent. The setting is made between
    // two runs of the same slot and applies to the next one.
    slot.inet.SetRequestTimeout(1);
    ASSERT_TRUE(slot.Run(server.Url("/stall")));
    EXPECT_EQ(slot.states.back(), 11);
    EXPECT_EQ(slot.inet.ResponseCode(), int(CURLE_OPERATION_TIMEDOUT));
    EXPECT_FALSE(slot.inet.ResponseInfo().isEmpty());
}

TEST_P(InetTest, TheRequestTimeOutIsSilenceSoABodyThatKeepsComingIsNeverCutOff) {
    Slot slot(multi, 1);
    // The whole body takes 2.5 s, so a limit on the total time would cut it off; the gaps of 100
    // ms are well within a limit on silence.
    slot.inet.SetRequestTimeout(1);
    ASSERT_TRUE(slot.Run(server.Url("/trickle")));
    EXPECT_EQ(slot.states.back(), 12);
    EXPECT_EQ(slot.ReadBody(), QByteArray("drip").repeated(25));
}

TEST_P(InetTest, CancelStopsASlowBodyAndSilencesTheSlot) {
    Slot slot(multi, 4);
    slot.inet.Execute(server.Url("/slow"), "GET", {}, kHeaders);
    // Waits until the transfer is well under way. The body needs about five seconds, so Cancel
    // meets a running transfer and not a finished one.
    ASSERT_TRUE(WaitUntil([&] { return !slot.states.empty() && slot.states.back() >= 7; }, 10000));
    EXPECT_TRUE(slot.inet.StillExecuting());
    slot.inet.Cancel();
    EXPECT_FALSE(slot.inet.StillExecuting());
    // Counted after Cancel: reports that were already queued, as can happen when the callbacks run
    // on another thread, must not reach the slot afterwards.
    const size_t reported = slot.states.size();
    WaitUntil([] { return false; }, 600);  // long enough for the rest of the body
    EXPECT_EQ(slot.states.size(), reported);
    slot.inet.Cancel();  // idle: nothing happens
    // A cancelled slot can be used again, and the new body holds nothing of the "slow" pieces
    // received before.
    ASSERT_TRUE(slot.Run(server.Url("/bytes/3")));
    EXPECT_EQ(slot.ReadBody(), "abc");
}

TEST_P(InetTest, RefusesRequestsItCannotStart) {
    Slot slot(multi, 1);
    for (const char* url :
         {"ftp://127.0.0.1/x", "file:///etc/passwd", "javascript:alert(1)", "", "http://"}) {
        // A request that cannot start throws from Execute itself instead of ending in state 11, so
        // a caller has to handle both ways of failing.
        EXPECT_THROW(slot.inet.Execute(url, "GET", {}, kHeaders), InetError) << url;
    }
    EXPECT_THROW(slot.inet.Execute(server.Url("/x"), "POST", {}, kHeaders), InetError);
    slot.inet.Execute(server.Url("/slow"), "GET", {}, kHeaders);
    // A slot runs one request at a time: a second Execute throws while the first is still under
    // way.
    EXPECT_THROW(slot.inet.Execute(server.Url("/x"), "GET", {}, kHeaders), InetError);
    slot.inet.Cancel();
    // The refusals reach the caller as exceptions alone, and the one request that did start was
    // cancelled before the event loop ran, so no state was reported.
    EXPECT_TRUE(slot.states.empty());
}

TEST_P(InetTest, RedirectsToOtherSchemesFail) {
    TestHttpServer evil;
    evil.Server().Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("file:///etc/passwd");
    });
    evil.Start();
    CurlMulti evilMulti;  // closes its connections before the server stops
    Slot slot(evilMulti, 1);
    ASSERT_TRUE(slot.Run(evil.Url("/")));
    EXPECT_EQ(slot.states.back(), 11);
    // The first request is plain HTTP and succeeds; it is the redirect's target that libcurl turns
    // down, and no local file is read.
    EXPECT_EQ(slot.inet.ResponseCode(), int(CURLE_UNSUPPORTED_PROTOCOL));
}

TEST_P(InetTest, TenRedirectsAreFollowedAndAnEleventhFails) {
    TestHttpServer hops;
    hops.Server().Get(R"(/hop/(\d+))",
                      [](const httplib::Request& request, httplib::Response& response) {
                          // /hop/N redirects N times before it answers: /hop/10 goes through 9, 8
                          // and so on down to 0, which is ten redirects, and /hop/11 needs one
                          // more.
                          const int left = std::stoi(request.matches[1]);
                          if (left > 0) {
                              response.set_redirect("/hop/" + std::to_string(left - 1));
                          } else {
                              response.set_content("arrived", "text/plain");
                          }
                      });
    hops.Start();
    CurlMulti hopsMulti;
    Slot ten(hopsMulti, 1);
    ASSERT_TRUE(ten.Run(hops.Url("/hop/10")));
    EXPECT_EQ(ten.states.back(), 12);
    EXPECT_EQ(ten.ReadBody(), "arrived");
    Slot eleven(hopsMulti, 2);
    ASSERT_TRUE(eleven.Run(hops.Url("/hop/11")));
    EXPECT_EQ(eleven.states.back(), 11);
    EXPECT_EQ(eleven.inet.ResponseCode(), int(CURLE_TOO_MANY_REDIRECTS));
}

TEST_P(InetTest, NamedOrEnvironmentProxyReceivesTheAbsoluteAddress) {
    TestHttpServer proxy;
    std::mutex mutex;
    std::string seenTarget;
    proxy.Server().Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
        // The handler runs on a thread of the server while the test reads seenTarget on its own,
        // so both take the mutex.
        std::lock_guard lock(mutex);
        seenTarget = request.target;
        response.set_content("via proxy", "text/plain");
    });
    proxy.Start();
    CurlMulti proxyMulti;
    Slot slot(proxyMulti, 1);
    slot.inet.SetAccessType(Inet::kNamedProxy);
    slot.inet.SetProxy(QStringLiteral("http://127.0.0.1:%1").arg(proxy.Port()));
    // Names under .invalid never resolve, so an answer can come only if the proxy is given the
    // whole address and the name is not looked up here.
    ASSERT_TRUE(slot.Run("http://files.example.invalid/a.jpg"));
    EXPECT_EQ(slot.states.back(), 12);
    EXPECT_EQ(slot.ReadBody(), "via proxy");
    {
        // The inner block releases the mutex before the next request; were it still held, the
        // proxy's handler would wait for it and never answer.
        std::lock_guard lock(mutex);
        EXPECT_EQ(seenTarget, "http://files.example.invalid/a.jpg");
    }

    // Access type 0 takes the proxy from the environment.
    const QByteArray proxyAddress =
        QStringLiteral("http://127.0.0.1:%1").arg(proxy.Port()).toLatin1();
    ASSERT_EQ(setenv("http_proxy", proxyAddress.constData(), 1), 0);
    Slot fromEnvironment(proxyMulti, 2);
    const bool ran = fromEnvironment.Run("http://env.example.invalid/b.jpg");
    // The variable belongs to the whole process, so it is removed before the assertion, which
    // would leave the test on failure and let later tests go through the proxy.
    unsetenv("http_proxy");
    ASSERT_TRUE(ran);
    EXPECT_EQ(fromEnvironment.ReadBody(), "via proxy");
    std::lock_guard lock(mutex);
    EXPECT_EQ(seenTarget, "http://env.example.invalid/b.jpg");
}

TEST_P(InetTest, SixteenTransfersToOneHostRunAtOnce) {
    TestHttpServer host;
    std::atomic<int> open{0};
    std::atomic<int> most{0};
    host.Server().Get("/wait", [&](const httplib::Request&, httplib::Response& response) {
        const int now = ++open;
        // Raises `most` to `now` unless it is already as high. A failed exchange reloads `seen`,
        // so the loop tries again only while another thread has stored a smaller number: with 5
        // stored and `now` at 7 it retries, with 8 stored it stops.
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        // Hold each answer until all 16 are in or a generous bound passes.
        for (int i = 0; i < 500 && most.load() < 16; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        --open;
        response.set_content("ok", "text/plain");
    });
    host.Start();
    CurlMulti hostMulti;
    std::vector<std::unique_ptr<Slot>> transfers;
    for (int i = 1; i <= 16; ++i) {
        transfers.push_back(std::make_unique<Slot>(hostMulti, i));
        transfers.back()->inet.Execute(host.Url("/wait"), "GET", {}, kHeaders);
    }
    ASSERT_TRUE(WaitUntil(
        [&] {
            return std::all_of(transfers.begin(), transfers.end(),
                               [](const auto& s) { return s->Ended(); });
        },
        30000));
    // If only six could run together, `most` would stay at 6 and the handlers would give up after
    // 500 waits of 10 ms, so the test would fail here and not hang.
    EXPECT_EQ(most.load(), 16);
    for (const auto& slot : transfers) {
        EXPECT_EQ(slot->states.back(), 12);
    }
}

TEST_P(InetTest, HostileServersEndInState11WithTheirFault) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    const struct {
        const char* fault;
        std::string reply;
        ScriptedServer::End end;
        CURLcode code;
    } cases[] = {
        {"reset in the middle of the body",
         head + "Content-Length: 100000\r\n\r\n" + std::string(5000, 'x'),
         ScriptedServer::End::Reset, CURLE_RECV_ERROR},
        {"headers, then silence", head + "Content-Length: 10\r\n\r\n", ScriptedServer::End::Stall,
         CURLE_OPERATION_TIMEDOUT},
        {"part of the body, then silence", head + "Content-Length: 10\r\n\r\n01234",
         ScriptedServer::End::Stall, CURLE_OPERATION_TIMEDOUT},
        {"silence before any header", "", ScriptedServer::End::Stall, CURLE_OPERATION_TIMEDOUT},
        {"Content-Length above what is sent", head + "Content-Length: 1000\r\n\r\n0123456789",
         ScriptedServer::End::Close, CURLE_PARTIAL_FILE},
        // Reserves no more than the sane bound for the claim.
        {"a claim of a petabyte", head + "Content-Length: 1000000000000000\r\n\r\n0123456789",
         ScriptedServer::End::Close, CURLE_PARTIAL_FILE},
        {"an endless redirect loop",
         "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\nConnection: close\r\n\r\n",
         ScriptedServer::End::Close, CURLE_TOO_MANY_REDIRECTS},
        // The body that one of two lengths frames is no whole file.
        {"two Content-Length fields that disagree",
         head + "Content-Length: 5000\r\nContent-Length: 4000\r\n\r\n" + std::string(4000, 'x'),
         ScriptedServer::End::Close, CURLE_WEIRD_SERVER_REPLY},
        {"one Content-Length listing two lengths",
         head + "Content-Length: 4000, 5000\r\n\r\n" + std::string(4000, 'x'),
         ScriptedServer::End::Close, CURLE_WEIRD_SERVER_REPLY},
        {"a Content-Length with more than a number",
         head + "Content-Length: 4000 bytes\r\n\r\n" + std::string(4000, 'x'),
         ScriptedServer::End::Close, CURLE_WEIRD_SERVER_REPLY},
        {"a Content-Length that is no number", head + "Content-Length: many\r\n\r\n0123456789",
         ScriptedServer::End::Close, CURLE_WEIRD_SERVER_REPLY},
        // Never silent for the time-out, but far below the slowest rate.
        {"a byte every 200 ms", head + "Content-Length: 1000000\r\n\r\n",
         ScriptedServer::End::Trickle, CURLE_OPERATION_TIMEDOUT},
    };
    for (const auto& c : cases) {
        ScriptedServer hostile(c.reply, c.end);
        CurlMulti hostileMulti;
        Slot slot(hostileMulti, 5);
        slot.inet.SetRequestTimeout(1);
        slot.inet.SetLowSpeedLimit({100, 2});
        ASSERT_TRUE(slot.Run(hostile.Url("/loop"), 10000)) << c.fault;
        EXPECT_EQ(slot.states.back(), 11) << c.fault;
        EXPECT_EQ(slot.inet.ResponseCode(), int(c.code)) << c.fault;
        EXPECT_FALSE(slot.inet.ResponseInfo().isEmpty()) << c.fault;
        EXPECT_FALSE(slot.inet.StillExecuting()) << c.fault;
        EXPECT_EQ(slot.PartFiles(), QStringList()) << c.fault;
    }
}

// libcurl quotes a proxy address it cannot parse in its error text, user name
// and password included; the component's own text leaves them out.
TEST_P(InetTest, TheProxysCredentialsAreSentButNeverShown) {
    RecordingProxy proxy(server.Port());
    Slot slot(multi, 1);
    slot.inet.SetAccessType(Inet::kNamedProxy);
    slot.inet.SetProxy(QStringLiteral("http://user:secret@127.0.0.1:%1").arg(proxy.Port()));
    ASSERT_TRUE(slot.Run("http://files.example.invalid/bytes/3"));
    EXPECT_EQ(slot.states.back(), 12);
    EXPECT_EQ(slot.ReadBody(), "abc");
    EXPECT_EQ(proxy.RequestLines(),
              std::vector<std::string>{"GET http://files.example.invalid/bytes/3 HTTP/1.1"});
    EXPECT_EQ(proxy.Authorizations(), std::vector<std::string>{"Basic dXNlcjpzZWNyZXQ="});

    for (const QString& broken : {QStringLiteral("http://user:secret@127.0.0.1:port"),
                                  QStringLiteral("http://user:secret@proxy host:8080")}) {
        slot.inet.SetProxy(broken);
        ASSERT_TRUE(slot.Run("http://files.example.invalid/bytes/3")) << broken.toStdString();
        EXPECT_EQ(slot.states.back(), 11);
        EXPECT_TRUE(slot.inet.ResponseInfo().contains(broken.mid(19)))
            << slot.inet.ResponseInfo().toStdString();
        EXPECT_FALSE(slot.inet.ResponseInfo().contains("secret"))
            << slot.inet.ResponseInfo().toStdString();
    }
}

TEST_P(InetTest, ABodyPastTheSizeLimitEndsInState11AndIsDropped) {
    Slot slot(multi, 1);
    // The default is 64 GiB; the multiplication starts from qint64 because the product does not
    // fit in 32 bits.
    EXPECT_EQ(slot.inet.MaxBodySize(), qint64(64) * 1024 * 1024 * 1024);
    slot.inet.SetMaxBodySize(1000);
    // The limit is inclusive: a body of exactly 1000 bytes is accepted, and 1001 below is the
    // first size refused.
    for (const int size : {999, 1000}) {
        ASSERT_TRUE(slot.Run(server.Url("/bytes/" + std::to_string(size))));
        EXPECT_EQ(slot.states.back(), 12) << size;
        EXPECT_EQ(slot.ReadBody().size(), size);
    }

    // Announced, or sent in chunks without a length, or announced far above
    // the limit and then sent for ever: each ends once it passes the limit.
    const std::string chunk = "100\r\n" + std::string(256, 'y') + "\r\n";
    ScriptedServer chunked(
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk + chunk + chunk + chunk,
        ScriptedServer::End::Stall);
    // Stall keeps the connection open after the data, so the failure has to come from the limit
    // and not from the server closing.
    ScriptedServer endless(
        "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000000\r\n\r\n" + std::string(300000, 'z'),
        ScriptedServer::End::Stall);
    for (const QString& address :
         {server.Url("/bytes/1001"), chunked.Url("/chunked"), endless.Url("/endless")}) {
        ASSERT_TRUE(slot.Run(address, 10000)) << address.toStdString();
        EXPECT_EQ(slot.states.back(), 11);
        EXPECT_EQ(slot.inet.ResponseCode(), int(CURLE_FILESIZE_EXCEEDED));
        EXPECT_EQ(slot.inet.ResponseInfo(), "The body is larger than the limit of 1000 bytes");
        EXPECT_TRUE(slot.ReadBody().isEmpty());
        // Dropping the body includes its file: the slot's own folder must be empty again after
        // each failure.
        EXPECT_EQ(slot.PartFiles(), QStringList()) << address.toStdString();
    }
    ASSERT_TRUE(slot.Run(server.Url("/bytes/3")));
    EXPECT_EQ(slot.ReadBody(), "abc");
}

namespace {

// Leaves `count` kept-alive connections to `server` in the pool of `multi`.
void KeepAlive(CurlMulti& multi, KeepAliveServer& server, int count) {
    server.Gather(count);
    // The slots go when the function returns, but the connections belong to the pool of `multi`
    // and stay open for the caller.
    std::vector<std::unique_ptr<Slot>> transfers;
    // The requests are started together on purpose. One after another they would reuse the first
    // connection and leave just one in the pool.
    for (int i = 1; i <= count; ++i) {
        transfers.push_back(std::make_unique<Slot>(multi, i));
        transfers.back()->inet.Execute(server.Url("/ok"), "GET", {}, kHeaders);
    }
    ASSERT_TRUE(WaitUntil(
        [&] {
            return std::all_of(transfers.begin(), transfers.end(),
                               [](const auto& s) { return s->Ended() && s->states.back() == 12; });
        },
        20000));
}

}  // namespace

// libcurl sends a request again when the kept-alive connection it reused dies
// under it; that happens once per transfer at most. A followed redirect is a
// new request, not a re-send (TenRedirectsAreFollowedAndAnEleventhFails).
TEST_P(InetTest, ARequestWhoseReusedConnectionDiesIsSentOnceMoreAndNoMore) {
    for (const auto drop : {KeepAliveServer::Drop::Close, KeepAliveServer::Drop::Reset}) {
        const char* how = drop == KeepAliveServer::Drop::Close ? "closed" : "reset";
        {
            // The one re-send goes out on a new connection and is answered.
            KeepAliveServer keepAlive(drop);
            CurlMulti keepAliveMulti;  // closes its connections before the server stops
            KeepAlive(keepAliveMulti, keepAlive, 1);
            Slot slot(keepAliveMulti, 4);
            ASSERT_TRUE(slot.Run(keepAlive.Url("/fresh")));
            EXPECT_EQ(slot.states.back(), 12) << how;
            EXPECT_EQ(slot.ReadBody(), "ok") << how;
            // Two arrivals: the request whose connection was dropped and its single re-send.
            EXPECT_EQ(keepAlive.Requests("/fresh"), 2) << how;
        }
        {
            // Dies on the first and on the second kept-alive connection and
            // is not sent on the third.
            KeepAliveServer keepAlive(drop);
            CurlMulti keepAliveMulti;
            // With three connections kept alive, a second re-send would still have one to go out
            // on, so a count of 2 shows a limit on re-sending and not a lack of connections.
            KeepAlive(keepAliveMulti, keepAlive, 3);
            Slot slot(keepAliveMulti, 4);
            ASSERT_TRUE(slot.Run(keepAlive.Url("/gone")));
            EXPECT_EQ(slot.states.back(), 11) << how;
            EXPECT_EQ(slot.inet.ResponseCode(), int(CURLE_SEND_ERROR)) << how;
            EXPECT_EQ(keepAlive.Requests("/gone"), 2) << how;
        }
    }
}

// The body goes to its part file as it arrives: a child process whose
// address space is far smaller than the body receives it whole.
TEST_P(InetTest, ABodyLargerThanTheMemoryAllowedArrivesWhole) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any such limit";
#endif
    constexpr std::size_t kBody = std::size_t(256) << 20;
    const auto byteAt = [](std::size_t i) { return char('a' + i % 26); };
    TestHttpServer big;
    big.Server().Get("/big", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            kBody, "application/octet-stream",
            [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                std::string piece(std::min<std::size_t>(length, 1 << 20), '\0');
                for (std::size_t i = 0; i < piece.size(); ++i) {
                    piece[i] = byteAt(offset + i);
                }
                return sink.write(piece.data(), piece.size());
            });
    });
    big.Start();
    const QString address = big.Url("/big");
    // The parent's: the child ends with _exit, which removes nothing, and
    // the body it leaves is the size of the test.
    const TempFolder childFolder;

    const pid_t pid = fork();
    if (pid == 0) {
        // What the process has mapped now, and 128 MiB more.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            pages = std::fscanf(statm, "%ld", &pages) == 1 ? pages : 0;
            std::fclose(statm);
        }
        const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(128) << 20);
        const rlimit memory{limit, limit};
        if (pages == 0 || setrlimit(RLIMIT_AS, &memory) != 0) {
            _exit(2);
        }
        // The limit bites: the body could not be held in memory.
        if (void* whole = std::malloc(kBody)) {
            std::free(whole);
            _exit(6);
        }
        // Threads of the parent do not live on in the child: it makes its own.
        const std::unique_ptr<platform::CurlThreads> childThreads =
            GetParam() ? std::make_unique<platform::CurlThreads>(1) : nullptr;
        CurlMulti childMulti;
        Slot slot(childThreads ? childThreads->Multi(0) : childMulti, 1, childFolder.File("parts"));
        const auto leave = [&slot](int status) {
            QDir(slot.folder.Path()).removeRecursively();
            _exit(status);
        };
        if (!slot.Run(address, 60000) || slot.states.back() != 12 ||
            slot.inet.Body().Size() != qint64(kBody)) {
            leave(3);
        }
        std::size_t at = 0;
        for (QByteArray piece = slot.inet.GetChunk(1 << 20); !piece.isEmpty();
             piece = slot.inet.GetChunk(1 << 20)) {
            for (const char c : piece) {
                if (c != byteAt(at++)) {
                    leave(4);
                }
            }
        }
        leave(at == kBody ? 0 : 5);
    }
    // A child that hangs is a failure, not a test that never ends.
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 6000 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the child did not end within 60 s";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "2, 6: no limit that bites, 3: not received whole, 4, 5: not intact";
}

TEST_P(InetTest, ABodyCutOffMidwayEndsInState11AndLeavesNoPartFile) {
    // Past a few buffers, so writes are under way in the background.
    ScriptedServer cut(
        "HTTP/1.1 200 OK\r\nContent-Length: 3000000\r\n\r\n" + std::string(2000000, 'c'),
        ScriptedServer::End::Close);
    Slot slot(multi, 1);
    ASSERT_TRUE(slot.Run(cut.Url("/cut")));
    EXPECT_EQ(slot.states.back(), 11);
    // The server closes after 2000000 of the 3000000 bytes announced, which libcurl reports as a
    // partial file.
    EXPECT_EQ(slot.inet.ResponseCode(), int(CURLE_PARTIAL_FILE));
    EXPECT_FALSE(slot.inet.Body().Exists());
    EXPECT_EQ(slot.PartFiles(), QStringList());
}

TEST_P(InetTest, AFullDiskEndsTheTransferInState11AndRemovesItsPartFile) {
    // Declared before the mount inside it, so the tmpfs is released first and the folder can then
    // be removed.
    const TempFolder folder;
    // The size is chosen between the two bodies used below: 1000000 bytes do not fit, 100000 do.
    const PrivateTmpfs small(folder.File("parts"), 256);
    if (!small.Mounted()) {
        GTEST_SKIP() << "mounting a private tmpfs needs root";
    }
    // A thread started before the mount would not see it.
    const std::unique_ptr<platform::CurlThreads> after =
        GetParam() ? std::make_unique<platform::CurlThreads>(1) : nullptr;
    Slot slot(after ? after->Multi(0) : multi, 1, folder.File("parts"));
    ASSERT_TRUE(slot.Run(server.Url("/bytes/1000000")));
    EXPECT_EQ(slot.states.back(), 11);
    EXPECT_EQ(slot.inet.ResponseCode(), int(CURLE_WRITE_ERROR));
    // The text must carry the system's reason, since the code alone says only that writing failed.
    EXPECT_TRUE(slot.inet.ResponseInfo().contains(std::strerror(ENOSPC)))
        << slot.inet.ResponseInfo().toStdString();
    EXPECT_EQ(slot.PartFiles(), QStringList());
    // The space is free again for the next body.
    ASSERT_TRUE(slot.Run(server.Url("/bytes/100000")));
    // Succeeds only if the failed body's file has really gone, as the same slot writes to the same
    // small disk.
    EXPECT_EQ(slot.states.back(), 12);
    EXPECT_EQ(slot.ReadBody().size(), 100000);
}
