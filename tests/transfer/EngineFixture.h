#pragma once

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <QDir>

#include "QStringPrinter.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "platform/core/EventLoop.h"
#include "platform/core/RowList.h"
#include "platform/net/CurlMulti.h"
#include "platform/net/CurlThreads.h"
#include "platform/net/Inet.h"
#include "storage/SettingsFile.h"
#include "transfer/TransferEngine.h"

// A program folder with its settings file, an empty link origin list and a
// local server:
//   /bytes/N[?seed=S][&close=1]
//                      N bytes 'a' + (i + S) % 26; with close, the connection
//                      is not kept, so the next transfer connects anew
//   /echo              "REFERER|USER_AGENT|User-Agent" as the request had them
//   /hold              answers only when the test ends
//   /slow/N            N bytes after 200 ms; inFlight counts the requests being
//                      answered, peakInFlight the most of them at once
//   /trickle/N[?stall=K][&chunked=1]
//                      Body(N * kPiece), announced, one piece every 100 ms;
//                      with stall, silent after K pieces until the test ends;
//                      with chunked, sent in chunks, its size not announced.
//                      lastPiece is when the server began to send its latest.
class EngineTest : public testing::Test {
  protected:
    using Column = transfer::Column;
    using Rows = std::array<std::array<transfer::StatusLabel, transfer::kColumnCount>,
                            transfer::StatusRows::kRowCount>;

    EngineTest() {
        server.Server().Get(
            "/bytes/(\\d+)", [](const httplib::Request& request, httplib::Response& response) {
                const int seed =
                    request.has_param("seed") ? std::stoi(request.get_param_value("seed")) : 0;
                if (request.has_param("close")) {
                    response.set_header("Connection", "close");
                }
                response.set_content(Body(std::stoi(request.matches[1]), seed).toStdString(),
                                     "application/octet-stream");
            });
        server.Server().Get(
            "/echo", [](const httplib::Request& request, httplib::Response& response) {
                response.set_content(request.get_header_value("REFERER") + "|" +
                                         request.get_header_value("USER_AGENT") + "|" +
                                         request.get_header_value("User-Agent"),
                                     "text/plain");
            });
        server.Server().Get("/trickle/(\\d+)", [this](const httplib::Request& request,
                                                      httplib::Response& response) {
            const int pieces = std::stoi(request.matches[1]);
            const int stall =
                request.has_param("stall") ? std::stoi(request.get_param_value("stall")) : pieces;
            const auto provider = [this, pieces, stall, body = Body(pieces * kPiece)](
                                      std::size_t offset, httplib::DataSink& sink) {
                if (offset >= std::size_t(pieces) * kPiece) {
                    sink.done();  // reached only by a chunked body
                    return true;
                }
                if (offset >= std::size_t(stall) * kPiece) {
                    while (!released) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                lastPiece = std::chrono::steady_clock::now();
                return sink.write(body.constData() + offset, kPiece);
            };
            if (request.has_param("chunked")) {
                response.set_chunked_content_provider("application/octet-stream", provider);
            } else {
                response.set_content_provider(
                    std::size_t(pieces) * kPiece, "application/octet-stream",
                    [provider](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                        return provider(offset, sink);
                    });
            }
        });
        server.Server().Get(
            "/slow/(\\d+)", [this](const httplib::Request& request, httplib::Response& response) {
                const int now = ++inFlight;
                for (int peak = peakInFlight;
                     now > peak && !peakInFlight.compare_exchange_weak(peak, now);) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                --inFlight;
                response.set_content(Body(std::stoi(request.matches[1])).toStdString(),
                                     "application/octet-stream");
            });
        server.Server().Get("/hold", [this](const httplib::Request&, httplib::Response& response) {
            ++holds;
            while (!released) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            response.set_content("late", "text/plain");
        });
        server.Start();
    }

    // The engine and the multi handle go first, closing their connections,
    // so the server stops at once.
    ~EngineTest() override { released = true; }

    static constexpr int kPiece = 1000;

    static QByteArray Body(int size, int seed = 0) {
        QByteArray body(size, '\0');
        for (int i = 0; i < size; ++i) {
            body[i] = char('a' + (i + seed) % 26);
        }
        return body;
    }

    QString Bytes(int size) const { return server.Url("/bytes/" + std::to_string(size)); }

    void Set(const QString& section, const QString& key, const QString& value) {
        ASSERT_TRUE(settings.WriteIni(section, key, value));
    }

    // The engine with its slots' transfers on `count` threads, as the
    // program runs it.
    transfer::TransferEngine& LoadOnThreads(int count) {
        engine.reset();  // its slots may be on the threads replaced here
        threads = std::make_unique<platform::CurlThreads>(count);
        engine =
            std::make_unique<transfer::TransferEngine>(settings, *threads, origins, PartFolder());
        return *engine;
    }

    transfer::TransferEngine& Load(
        transfer::TransferEngine::TickSource ticks = &platform::GetTickCount) {
        engine = std::make_unique<transfer::TransferEngine>(settings, multi, origins, PartFolder(),
                                                            std::move(ticks));
        return *engine;
    }

    QString PartFolder() const { return folder.File("parts/"); }
    // The part files that remain in the engine's folder for them.
    QStringList PartFiles() const { return QDir(PartFolder()).entryList(QDir::Files); }

    int Status(int slot) const { return engine->Slots().SlotStatus.at(slot); }
    const transfer::StatusLabel& Label(int row, Column column) const {
        return engine->Rows().Label(row, column);
    }
    Rows AllRows() const {
        Rows rows;
        for (int row = 1; row <= transfer::StatusRows::kRowCount; ++row) {
            for (int column = 0; column < transfer::kColumnCount; ++column) {
                rows[row - 1][column] = Label(row, Column(column));
            }
        }
        return rows;
    }

    // Appends every text and colour that the label is given to `log`, while
    // `context` lives.
    void Record(int row, Column column, std::vector<transfer::StatusLabel>& log,
                const QObject& context) {
        QObject::connect(&engine->Rows(), &transfer::StatusRows::LabelChanged, &context,
                         [this, row, column, &log](int changedRow, Column changedColumn) {
                             if (changedRow == row && changedColumn == column) {
                                 log.push_back(Label(row, column));
                             }
                         });
    }

    bool WaitForStatus(int slot, int status) {
        return platform::WaitUntil([&] { return Status(slot) == status; }, 20000);
    }
    bool WaitForHolds(int count) {
        return platform::WaitUntil([&] { return holds == count; }, 20000);
    }

    // Polls as the dispatcher does until a slot is handed over; its number,
    // or -1/-2 when none came within 20 s.
    int Collect() {
        int slot = -1;
        platform::WaitUntil(
            [&] {
                slot = engine->GetRequestDATA();
                return slot > 0;
            },
            20000);
        return slot;
    }

    // Runs the events of the next batch (at most about 10 ms).
    static void WaitForEvents() {
        platform::WaitUntil([first = true]() mutable { return !std::exchange(first, false); });
    }

    TempFolder folder;
    storage::SettingsFile settings{folder.Path(), "pikomike"};
    platform::RowList origins{{"URL", "PAGE", "FROM"}};
    std::atomic<bool> released{false};
    std::atomic<int> holds{0};
    std::atomic<int> inFlight{0};
    std::atomic<int> peakInFlight{0};
    std::atomic<std::chrono::steady_clock::time_point> lastPiece{};
    TestHttpServer server;
    platform::CurlMulti multi;
    std::unique_ptr<platform::CurlThreads> threads;
    std::unique_ptr<transfer::TransferEngine> engine;
};

// The address of a server that has stopped, so a connection is refused.
inline QString RefusedAddress() {
    TestHttpServer closed;
    closed.Start();
    const QString url = closed.Url("/gone.bin");
    closed.Stop();
    return url;
}

namespace transfer {
inline void PrintTo(const StatusLabel& label, std::ostream* out) {
    *out << '"' << label.text.toStdString() << "\" (" << label.colour.r << ", " << label.colour.g
         << ", " << label.colour.b << ')';
}
}  // namespace transfer
