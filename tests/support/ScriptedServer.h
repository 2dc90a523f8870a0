#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RawSockets.h"

// A raw server on 127.0.0.1 that misbehaves as a server library will not:
// it reads each request's header block, writes the same reply bytes and then
// ends the connection as told. Stalled connections stay open, silent, until
// the server is destroyed; a trickling one gets one more byte every 200 ms
// until the client leaves or the server is destroyed, and holds up the
// connections after it meanwhile.
class ScriptedServer {
  public:
    enum class End { Close, Reset, Stall, Trickle };

    ScriptedServer(std::string reply, End end) : reply_(std::move(reply)), end_(end) {
        socket_ = ListenOnLoopback(16, port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;
    ~ScriptedServer() {
        stopping_ = true;
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
        thread_.join();
        for (const int connection : stalled_) {
            ::close(connection);
        }
    }

    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }

    std::atomic<int> accepted{0};

    // The header block of the last request, as its bytes came.
    std::string LastRequest() const {
        const std::lock_guard lock(mutex_);
        return lastRequest_;
    }

  private:
    void Serve() {
        for (;;) {
            const int connection = ::accept(socket_, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            ++accepted;
            ReadRequest(connection);
            for (size_t sent = 0; sent < reply_.size();) {
                const ssize_t n =
                    ::send(connection, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) {
                    break;
                }
                sent += size_t(n);
            }
            if (end_ == End::Stall) {
                stalled_.push_back(connection);
                continue;
            }
            if (end_ == End::Trickle) {
                Trickle(connection);
            }
            if (end_ == End::Reset) {
                ResetOnClose(connection);
            }
            ::close(connection);
        }
    }

    void Trickle(int connection) {
        while (!stopping_ && ::send(connection, "x", 1, MSG_NOSIGNAL) == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    void ReadRequest(int connection) {
        std::string request;
        if (ReceiveHeaderBlock(connection, request) == std::string::npos) {
            return;
        }
        const std::lock_guard lock(mutex_);
        lastRequest_ = request;
    }

    std::string reply_;
    End end_;
    std::atomic<bool> stopping_{false};
    int socket_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::string lastRequest_;
    std::vector<int> stalled_;  // touched by the serving thread only, until it is joined
    std::thread thread_;
};
