#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QString>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RawSockets.h"

// An HTTP proxy on 127.0.0.1 that records the request line and the
// Proxy-Authorization of every request it gets and forwards the request to a
// server on 127.0.0.1, whatever host its address names, one connection per
// request: a page at a host that does not exist loads only through it.
class RecordingProxy {
  public:
    explicit RecordingProxy(int upstreamPort) : upstreamPort_(upstreamPort) {
        socket_ = ListenOnLoopback(64, port_);
        thread_ = std::thread([this] { Serve(); });
    }
    RecordingProxy(const RecordingProxy&) = delete;
    RecordingProxy& operator=(const RecordingProxy&) = delete;
    ~RecordingProxy() {
        ::shutdown(socket_, SHUT_RDWR);
        ::close(socket_);
        thread_.join();
        {
            const std::lock_guard lock(mutex_);
            for (const int connection : open_) {
                ::shutdown(connection, SHUT_RDWR);
            }
        }
        for (std::thread& relay : relays_) {
            relay.join();
        }
    }

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>"
    QString Address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    // "GET http://host/path HTTP/1.1", in arrival order.
    std::vector<std::string> RequestLines() const {
        const std::lock_guard lock(mutex_);
        return lines_;
    }
    // The Proxy-Authorization value of each request that had one.
    std::vector<std::string> Authorizations() const {
        const std::lock_guard lock(mutex_);
        return authorizations_;
    }

  private:
    void Serve() {
        for (;;) {
            const int connection = ::accept(socket_, nullptr, nullptr);
            if (connection < 0) {
                return;
            }
            const std::lock_guard lock(mutex_);
            open_.push_back(connection);
            relays_.emplace_back([this, connection] { Relay(connection); });
        }
    }

    // Reads one request, sends it on in origin form with the connection
    // closed after the answer, and passes the answer back.
    void Relay(int client) {
        std::string request;
        const std::size_t end = ReceiveHeaderBlock(client, request);
        if (end != std::string::npos) {
            const std::string line = request.substr(0, request.find("\r\n"));
            Record(line, request.substr(0, end));
            const int upstream = Connect();
            if (upstream >= 0) {
                const std::lock_guard lock(mutex_);
                open_.push_back(upstream);
            }
            const std::string forwarded =
                OriginForm(line) + "\r\nConnection: close" + request.substr(line.size());
            if (upstream >= 0 && SendAll(upstream, forwarded)) {
                char buffer[16384];
                for (ssize_t n; (n = ::recv(upstream, buffer, sizeof buffer, 0)) > 0;) {
                    if (!SendAll(client, std::string(buffer, std::size_t(n)))) {
                        break;
                    }
                }
            }
            if (upstream >= 0) {
                const std::lock_guard lock(mutex_);
                ::close(upstream);
                std::erase(open_, upstream);
            }
        }
        const std::lock_guard lock(mutex_);
        ::close(client);
        std::erase(open_, client);
    }

    void Record(const std::string& line, const std::string& head) {
        const std::lock_guard lock(mutex_);
        lines_.push_back(line);
        const std::string field = "\r\nProxy-Authorization: ";
        const std::size_t at = head.find(field);
        if (at != std::string::npos) {
            const std::size_t start = at + field.size();
            authorizations_.push_back(head.substr(start, head.find("\r\n", start) - start));
        }
    }

    // "GET http://host:port/path HTTP/1.1" -> "GET /path HTTP/1.1"
    static std::string OriginForm(const std::string& line) {
        const std::size_t target = line.find(' ') + 1;
        const std::size_t authority = line.find("://", target);
        const std::size_t path = line.find('/', authority + 3);
        return line.substr(0, target) + line.substr(path);
    }

    int Connect() const {
        const int upstream = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(std::uint16_t(upstreamPort_));
        if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(upstream);
            return -1;
        }
        return upstream;
    }

    static bool SendAll(int connection, const std::string& bytes) {
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t n =
                ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += std::size_t(n);
        }
        return true;
    }

    const int upstreamPort_;
    int socket_ = -1;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::vector<std::string> authorizations_;
    std::vector<int> open_;            // client and upstream connections, shut down at the end
    std::vector<std::thread> relays_;  // joined once the serving thread has ended
    std::thread thread_;
};
