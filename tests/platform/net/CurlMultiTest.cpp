/*
 * Runs real transfers through CurlMulti against a local HTTP server. The tests hand it an easy
 * handle with a completion handler, then keep the event loop running with WaitUntil until the
 * handlers have set their flags. The bodies collect in Fetch objects, which the handlers and
 * libcurl reach by address.
 */
#include "platform/net/CurlMulti.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestHttpServer.h"
#include "platform/core/EventLoop.h"
#include "platform/net/CurlHandles.h"

using platform::CurlEasy;
using platform::CurlMulti;
using platform::NewCurlEasy;
using platform::WaitUntil;

namespace {

size_t Collect(char* data, size_t size, size_t count, void* out) {
    // libcurl takes a return value other than the byte count it offered as a write error and ends
    // the transfer.
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

struct Fetch {
    CurlEasy easy = NewCurlEasy();
    std::string body;
    bool done = false;
    CURLcode result = CURLE_OK;

    explicit Fetch(const QString& url) {
        // libcurl copies the URL, so the temporary UTF-8 buffer may go at the end of the
        // statement.
        curl_easy_setopt(easy.get(), CURLOPT_URL, url.toUtf8().constData());
        curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &Collect);
        // Here only the address is kept: a Fetch must stay in place while its transfer runs, hence
        // the unique_ptrs in the vector below.
        curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    }
};

}  // namespace

TEST(CurlMulti, RunsManyTransfersOnTheEventLoop) {
    TestHttpServer server;
    server.Server().Get(
        R"(/n/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            // A body delivered to the wrong transfer shows by its letter: 27 % 26 is 1, so /n/27
            // is all 'b'.
            response.set_content(std::string(10000, 'a' + std::stoi(request.matches[1]) % 26),
                                 "text/plain");
        });
    server.Start();

    CurlMulti multi;
    std::vector<std::unique_ptr<Fetch>> fetches;
    for (int i = 0; i < 40; ++i) {
        auto& fetch =
            fetches.emplace_back(std::make_unique<Fetch>(server.Url("/n/" + std::to_string(i))));
        // Captures the object's own address, because `fetch` refers into a vector that the next
        // emplace_back may move.
        ASSERT_TRUE(multi.Add(fetch->easy.get(), [f = fetch.get()](CURLcode result) {
            f->done = true;
            f->result = result;
        }));
    }
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const auto& f : fetches) {
                if (!f->done) {
                    return false;
                }
            }
            return true;
        },
        20000));
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(fetches[i]->result, CURLE_OK);
        EXPECT_EQ(fetches[i]->body, std::string(10000, 'a' + i % 26));
        EXPECT_FALSE(multi.Contains(fetches[i]->easy.get()));
    }
}

TEST(CurlMulti, RemovedTransferNeverReports) {
    TestHttpServer server;
    server.Server().Get("/slow", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        response.set_content("late", "text/plain");
    });
    server.Start();

    CurlMulti multi;
    Fetch slow(server.Url("/slow"));
    Fetch other(server.Url("/slow"));
    bool reported = false;
    ASSERT_TRUE(multi.Add(slow.easy.get(), [&](CURLcode) { reported = true; }));
    ASSERT_TRUE(multi.Add(other.easy.get(), [&](CURLcode) { other.done = true; }));
    // The condition never holds, so this only runs events for 50 ms, while the server still sleeps
    // on both requests.
    WaitUntil([] { return false; }, 50);
    multi.Remove(slow.easy.get());
    EXPECT_FALSE(multi.Contains(slow.easy.get()));
    ASSERT_TRUE(WaitUntil([&] { return other.done; }, 10000));
    EXPECT_FALSE(reported);
    EXPECT_EQ(other.body, "late");
}

TEST(CurlMulti, HandlerMayStartTheNextTransferAndRunEvents) {
    TestHttpServer server;
    server.Server().Get("/x", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("x", "text/plain");
    });
    server.Start();

    CurlMulti multi;
    Fetch first(server.Url("/x"));
    Fetch second(server.Url("/x"));
    ASSERT_TRUE(multi.Add(first.easy.get(), [&](CURLcode) {
        // Runs other events from inside a completion handler, so CurlMulti must cope with being
        // re-entered before Add is called.
        platform::Yield();
        first.done = multi.Add(second.easy.get(), [&](CURLcode) { second.done = true; });
    }));
    ASSERT_TRUE(WaitUntil([&] { return second.done; }, 10000));
    EXPECT_TRUE(first.done);
    EXPECT_EQ(second.body, "x");
}
