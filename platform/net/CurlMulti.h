#pragma once

#include <curl/curl.h>

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <unordered_map>

namespace platform {

// One libcurl multi handle driven by the Qt event loop: a read and a write
// socket notifier per socket that libcurl watches, and one single-shot timer
// for libcurl's time-outs. No thread, no polling.
//
// libcurl is never entered from its own callbacks: they only adjust the
// notifiers and the timer. Completion handlers run after libcurl has
// returned, so they may add or remove transfers and run events.
class CurlMulti : public QObject {
    Q_OBJECT

  public:
    using DoneHandler = std::function<void(CURLcode)>;

    explicit CurlMulti(QObject* parent = nullptr);
    ~CurlMulti() override;
    CurlMulti(const CurlMulti&) = delete;
    CurlMulti& operator=(const CurlMulti&) = delete;

    // Starts a transfer; `done` is called once when it ends, unless it is
    // removed first. The caller keeps the easy handle alive until then.
    bool Add(CURL* easy, DoneHandler done);

    // Stops a transfer at once; its handler is not called any more.
    void Remove(CURL* easy);

    bool Contains(CURL* easy) const { return handlers_.count(easy) != 0; }

  private:
    struct SocketWatch;

    static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* watch);
    static int OnTimer(CURLM* multi, long timeoutMs, void* self);
    void WatchSocket(curl_socket_t socket, int what, SocketWatch* watch);
    void Act(curl_socket_t socket, int events);
    void DeliverFinished();

    CURLM* multi_;
    QTimer timer_;
    std::unordered_map<CURL*, DoneHandler> handlers_;
    std::unordered_map<curl_socket_t, std::unique_ptr<SocketWatch>> watches_;
};

}  // namespace platform
