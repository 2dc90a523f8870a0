/*
 * Starts a set of event-loop threads and gives each a CurlMulti made and deleted on that thread.
 * Work reaches a thread by queued calls to its anchor, and a latch holds the constructor and the
 * destructor until every thread has done its part.
 */
#include "platform/net/CurlThreads.h"

#include <QMetaObject>
#include <algorithm>
#include <latch>
#include <utility>

#include "platform/net/CurlMulti.h"

namespace platform {

CurlThreads::CurlThreads(int count) {
    // At least one thread, so the modulo in Multi never divides by zero.
    const int made = std::max(count, 1);
    std::latch ready(made);
    for (int i = 0; i < made; ++i) {
        Thread& each = *threads_.emplace_back(std::make_unique<Thread>());
        each.thread.setObjectName(QStringLiteral("transfers %1").arg(i));
        each.anchor = std::make_unique<QObject>();
        each.anchor->moveToThread(&each.thread);
        each.thread.start();
        // Its socket notifiers and timer must belong to the thread that runs
        // it. The threads start side by side; a start costs a good part of a
        // millisecond.
        QMetaObject::invokeMethod(
            each.anchor.get(),
            [&each, &ready] {
                each.multi = new CurlMulti;
                ready.count_down();
            },
            Qt::QueuedConnection);
    }
    ready.wait();
}

CurlThreads::~CurlThreads() {
    std::latch gone(std::ptrdiff_t(threads_.size()));
    for (auto& each : threads_) {
        QMetaObject::invokeMethod(
            each->anchor.get(),
            [&each, &gone] {
                delete std::exchange(each->multi, nullptr);
                gone.count_down();
            },
            Qt::QueuedConnection);
    }
    // The loops must still run here to delete the multi handles, so quit comes only afterwards.
    gone.wait();
    for (auto& each : threads_) {
        each->thread.quit();
    }
    for (auto& each : threads_) {
        each->thread.wait();
        each->anchor.reset();
    }
}

CurlMulti& CurlThreads::Multi(int index) const {
    // With 4 threads, index 5 gives thread 1.
    return *threads_[std::size_t(index) % threads_.size()]->multi;
}

}  // namespace platform
