#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QString>
#include <string>
#include <thread>

// A real HTTP server on 127.0.0.1 at an ephemeral port, serving on its own
// thread for the lifetime of the object. Routes are added through Server()
// before Start().
class TestHttpServer {
  public:
    // Enough worker threads for every transfer slot and then some, whatever
    // the machine's core count.
    TestHttpServer() {
        server_.new_task_queue = [] { return new httplib::ThreadPool(40); };
        // No Nagle delay on answers (accepted sockets inherit the option), as
        // production servers do; otherwise every answer on a kept-alive
        // connection waits for the client's delayed acknowledgement.
        server_.set_socket_options([this](socket_t socket) {
            httplib::default_socket_options(socket);
            const int yes = 1;
            ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            listenSocket_ = socket;
        });
    }
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;
    ~TestHttpServer() { Stop(); }

    httplib::Server& Server() { return server_; }

    void Start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The library listens with a backlog of 5; a burst of 16 connections
        // would then wait for SYN retransmits.
        ::listen(listenSocket_, 128);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::yield();
        }
    }

    void Stop() {
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

    int Port() const { return port_; }

    // "http://127.0.0.1:<port>" + path
    QString Url(const std::string& path = "/") const {
        return QStringLiteral("http://127.0.0.1:%1").arg(port_) + QString::fromStdString(path);
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    socket_t listenSocket_ = INVALID_SOCKET;
};
