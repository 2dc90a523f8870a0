#pragma once

#include <QThread>
#include <memory>
#include <vector>

namespace platform {

class CurlMulti;

// Threads that each run an event loop with a libcurl multi handle of their
// own, so that receiving bodies (the copy out of the socket, libcurl's own
// work) is spread over several cores instead of sharing the thread of the
// program's logic. A transfer component on one of these handles still
// reports to its own thread (see Inet).
class CurlThreads {
  public:
    explicit CurlThreads(int count);
    ~CurlThreads();
    CurlThreads(const CurlThreads&) = delete;
    CurlThreads& operator=(const CurlThreads&) = delete;

    int Count() const { return int(threads_.size()); }
    // Lives on thread `index % Count()`.
    CurlMulti& Multi(int index) const;

  private:
    struct Thread {
        QThread thread;
        std::unique_ptr<QObject> anchor;  // lives on `thread`, to run work there
        CurlMulti* multi = nullptr;       // made and destroyed on `thread`
    };
    std::vector<std::unique_ptr<Thread>> threads_;
};

}  // namespace platform
