#pragma once

#include <curl/curl.h>

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class QSocketNotifier;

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

    // Runs `job` on this multi's thread, after the jobs posted before it;
    // from any thread. The thread is woken through the WakeRelay.
    void Post(std::function<void()> job);
    // Posts `job`, has the thread woken at once and waits until the job has
    // run. Not from this multi's own thread.
    void PostAndWait(std::function<void()> job);
    // Wakes this multi's thread to run what was posted.
    void WakeNow();

  private:
    struct SocketWatch;

    static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* watch);
    static int OnTimer(CURLM* multi, long timeoutMs, void* self);
    void WatchSocket(curl_socket_t socket, int what, SocketWatch* watch);
    void Act(curl_socket_t socket, int events);
    void DeliverFinished();
    void RunPosted();

    CURLM* multi_;
    QTimer timer_;
    std::unordered_map<CURL*, DoneHandler> handlers_;
    std::unordered_map<curl_socket_t, std::unique_ptr<SocketWatch>> watches_;

    std::mutex postedMutex_;
    std::vector<std::function<void()>> posted_;
    int wakeFd_ = -1;  // an eventfd, readable once this thread is woken
    std::unique_ptr<QSocketNotifier> wakeNotifier_;
};

}  // namespace platform
