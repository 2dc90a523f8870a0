/*
 * Drives libcurl's multi interface from a Qt event loop. libcurl reports through OnSocket and
 * OnTimer what it waits for, and these set up notifiers and a timer that lead back into Act. Act
 * lets libcurl work, then delivers finished transfers to their handlers and runs posted jobs.
 * Other threads hand jobs over through a locked queue and an eventfd that wakes the loop; apart
 * from that queue, the state has no lock and belongs to the loop's thread.
 */
#include "platform/net/CurlMulti.h"

#include <QSocketNotifier>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/net/CurlHandles.h"
#include "platform/net/WakeRelay.h"

namespace platform {

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasy NewCurlEasy() {
    InitCurlOnce();
    return CurlEasy(curl_easy_init());
}

void AppendHeaderLine(CurlSlist& list, const char* line) {
    curl_slist* grown = curl_slist_append(list.get(), line);
    // On failure the old list is untouched and stays owned. On success the head is often the same
    // pointer, so it is released first; reset alone would free the list it is about to own.
    if (grown) {
        list.release();
        list.reset(grown);
    }
}

struct CurlMulti::SocketWatch {
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
};

CurlMulti::CurlMulti(QObject* parent) : QObject(parent) {
    InitCurlOnce();
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::OnSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::OnTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Act(CURL_SOCKET_TIMEOUT, 0); });
    wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ >= 0) {
        wakeNotifier_ = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
        connect(wakeNotifier_.get(), &QSocketNotifier::activated, this, [this] {
            // Reading sets the eventfd's counter back to zero; otherwise the descriptor would stay
            // readable and the notifier would fire again and again.
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t read = ::read(wakeFd_, &count, sizeof count);
            RunPosted();
            WakeRelay::Instance().PassBy();
        });
    }
}

CurlMulti::~CurlMulti() {
    WakeRelay::Instance().Forget(*this);
    // The notifier goes before its descriptor is closed, so that it doesn't watch a closed or
    // reused number.
    wakeNotifier_.reset();
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
    }
    // Transfers still running are detached without calling their handlers. The easy handles are
    // not freed here, and they must leave the multi handle before it is cleaned up.
    for (auto& [easy, handler] : handlers_) {
        WakeRelay::Instance().TransferEnded();
        curl_multi_remove_handle(multi_, easy);
    }
    handlers_.clear();
    curl_multi_cleanup(multi_);
}

bool CurlMulti::Add(CURL* easy, DoneHandler done) {
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
        return false;
    }
    // Only a new entry counts as a transfer begun, which keeps the relay's began and ended calls
    // in pairs.
    if (handlers_.insert_or_assign(easy, std::move(done)).second) {
        WakeRelay::Instance().TransferBegan();
    }
    return true;
}

void CurlMulti::Remove(CURL* easy) {
    // A handle that was already delivered or removed has no entry, so a late call does nothing.
    if (handlers_.erase(easy) != 0) {
        WakeRelay::Instance().TransferEnded();
        curl_multi_remove_handle(multi_, easy);
    }
}

void CurlMulti::Post(std::function<void()> job) {
    bool first = false;
    {
        const std::lock_guard lock(postedMutex_);
        first = posted_.empty();
        posted_.push_back(std::move(job));
    }
    // A wake-up already asked for runs this job too.
    if (first) {
        WakeRelay::Instance().Wake(*this);
    }
}

// The job may be captured by reference because this call blocks until it has run. It must not be
// called on the loop's own thread, which would then wait for itself.
void CurlMulti::PostAndWait(std::function<void()> job) {
    std::binary_semaphore done(0);
    Post([&job, &done] {
        job();
        done.release();
    });
    WakeNow();
    done.acquire();
}

void CurlMulti::WakeNow() {
    if (wakeFd_ >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
    }
}

void CurlMulti::RunPosted() {
    std::vector<std::function<void()>> jobs;
    {
        const std::lock_guard lock(postedMutex_);
        // Taken under the lock but run outside it, so a job may itself call Post. What it posts
        // lands in the emptied queue and asks for a new wake-up.
        jobs.swap(posted_);
    }
    for (const auto& job : jobs) {
        job();
    }
}

int CurlMulti::OnSocket(CURL*, curl_socket_t socket, int what, void* self, void* watch) {
    static_cast<CurlMulti*>(self)->WatchSocket(socket, what, static_cast<SocketWatch*>(watch));
    return 0;
}

void CurlMulti::WatchSocket(curl_socket_t socket, int what, SocketWatch* watch) {
    if (what == CURL_POLL_REMOVE) {
        // Deleted at once: a later socket may reuse the descriptor number.
        watches_.erase(socket);
        return;
    }
    // No watch means the first report for this socket. curl_multi_assign has libcurl pass the
    // pointer back in later reports, while watches_ keeps ownership.
    if (!watch) {
        auto& owned = watches_[socket];
        owned = std::make_unique<SocketWatch>();
        watch = owned.get();
        curl_multi_assign(multi_, socket, watch);
    }
    // Brings one direction in line with what libcurl wants: going from CURL_POLL_INOUT to
    // CURL_POLL_IN keeps the read notifier and drops the write one.
    const auto keep = [&](std::unique_ptr<QSocketNotifier>& notifier, QSocketNotifier::Type type,
                          bool wanted, int event) {
        if (!wanted) {
            notifier.reset();
            return;
        }
        if (!notifier) {
            notifier = std::make_unique<QSocketNotifier>(socket, type);
            connect(notifier.get(), &QSocketNotifier::activated, this,
                    [this, socket, event] { Act(socket, event); });
        }
    };
    keep(watch->read, QSocketNotifier::Read, what == CURL_POLL_IN || what == CURL_POLL_INOUT,
         CURL_CSELECT_IN);
    keep(watch->write, QSocketNotifier::Write, what == CURL_POLL_OUT || what == CURL_POLL_INOUT,
         CURL_CSELECT_OUT);
}

int CurlMulti::OnTimer(CURLM*, long timeoutMs, void* self) {
    auto* multi = static_cast<CurlMulti*>(self);
    // A negative timeout cancels the timer. Zero goes through the timer too, since libcurl must
    // not be re-entered from its own callback.
    if (timeoutMs < 0) {
        multi->timer_.stop();
    } else {
        multi->timer_.start(static_cast<int>(timeoutMs));
    }
    return 0;
}

void CurlMulti::Act(curl_socket_t socket, int events) {
    int running = 0;
    curl_multi_socket_action(multi_, socket, events, &running);
    DeliverFinished();
    RunPosted();  // whether or not the wake-up for them has come
    WakeRelay::Instance().PassBy();
}

void CurlMulti::DeliverFinished() {
    // Results are copied out first, because a message doesn't survive curl_multi_remove_handle.
    std::vector<std::pair<CURL*, CURLcode>> finished;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg == CURLMSG_DONE) {
            finished.emplace_back(message->easy_handle, message->data.result);
        }
    }
    // libcurl has returned; a handler may now add, remove or run events.
    for (const auto& [easy, result] : finished) {
        const auto it = handlers_.find(easy);
        if (it == handlers_.end()) {
            continue;  // removed by an earlier handler
        }
        // The entry is erased and the handle detached before the call, so the handler may add the
        // same handle again.
        DoneHandler done = std::move(it->second);
        handlers_.erase(it);
        WakeRelay::Instance().TransferEnded();
        curl_multi_remove_handle(multi_, easy);
        done(result);
    }
}

}  // namespace platform
