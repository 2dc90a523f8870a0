#pragma once

#include <QString>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "RawSockets.h"

// A raw HTTP/1.1 server on 127.0.0.1 that keeps every connection open for
// further requests and counts the requests by path. A path that begins with
// "/ok" is answered with "ok"; "/fresh" is answered only as the first request
// on its connection; every other request is read and then dropped unanswered
// (the connection closed, or reset when told), so a client that reused the
// connection sees it die under its request. Gather(n) holds the answers to
// a "/ok" path until n requests for it are in, so that n connections are
// open at once.
class KeepAliveServer {
  public:
    enum class Drop { Close, Reset };

    explicit KeepAliveServer(Drop drop = Drop::Close) : drop_(drop) {
        socket_ = ListenOnLoopback(64, port_);
        acceptor_ = std::thread([this] { Accept(); });
    }
    KeepAliveServer(const KeepAliveServer&) = delete;
    KeepAliveServer& operator=(const KeepAliveServer&) = delete;
    ~KeepAliveServer() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        gathered_.notify_all();
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
        acceptor_.join();
        {
            const std::lock_guard lock(mutex_);
            for (const int connection : open_) {
                ::shutdown(connection, SHUT_RDWR);
            }
        }
        for (std::thread& thread : connections_) {  // the acceptor has ended
            thread.join();
        }
    }

    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }

    void Gather(int count) {
        const std::lock_guard lock(mutex_);
        gather_ = count;
    }

    int Requests(const std::string& path) const {
        const std::lock_guard lock(mutex_);
        const auto it = requests_.find(path);
        return it == requests_.end() ? 0 : it->second;
    }

  private:
    void Accept() {
        for (;;) {
            const int connection = ::accept(socket_, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            const std::lock_guard lock(mutex_);
            open_.insert(connection);
            connections_.emplace_back([this, connection] { Serve(connection); });
        }
    }

    void Serve(int connection) {
        std::string pending;
        for (bool first = true;; first = false) {
            const std::string path = NextRequest(connection, pending);
            if (path.empty()) {
                break;
            }
            const bool ok = path.rfind("/ok", 0) == 0;
            {
                std::unique_lock lock(mutex_);
                ++requests_[path];
                gathered_.notify_all();
                if (ok) {
                    gathered_.wait_for(lock, std::chrono::seconds(10),
                                       [&] { return stopping_ || requests_[path] >= gather_; });
                }
            }
            if (!ok && !(path == "/fresh" && first)) {
                if (drop_ == Drop::Reset) {
                    ResetOnClose(connection);
                }
                break;
            }
            static constexpr char kAnswer[] =
                "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
            if (::send(connection, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL) <= 0) {
                break;
            }
        }
        {
            const std::lock_guard lock(mutex_);
            open_.erase(connection);
        }
        ::close(connection);
    }

    // The path of the next request's line, its header block taken off
    // `pending`; empty once the connection ends.
    static std::string NextRequest(int connection, std::string& pending) {
        const std::size_t end = ReceiveHeaderBlock(connection, pending);
        if (end == std::string::npos) {
            return {};
        }
        const std::size_t start = pending.find(' ') + 1;
        const std::string path = pending.substr(start, pending.find(' ', start) - start);
        pending.erase(0, end + 4);
        return path;
    }

    Drop drop_;
    int socket_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable gathered_;
    std::map<std::string, int> requests_;
    int gather_ = 0;
    bool stopping_ = false;
    std::set<int> open_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};
