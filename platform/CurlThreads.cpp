/*
 * Gives each of a fixed number of threads a CurlMulti, made and deleted on that thread through its
 * anchor object while the caller waits, so the caller must not be one of these threads.
 */
#include "platform/CurlThreads.h"

#include <QMetaObject>
#include <algorithm>

#include "platform/CurlMulti.h"

namespace platform {

CurlThreads::CurlThreads(int count) {
    for (int i = 0; i < std::max(count, 1); ++i) {
        auto& made = threads_.emplace_back(std::make_unique<Thread>());
        made->thread.setObjectName(QStringLiteral("transfers %1").arg(i));
        made->anchor = std::make_unique<QObject>();
        made->anchor->moveToThread(&made->thread);
        made->thread.start();
        // Its socket notifiers and timer must belong to the thread that runs it.
        QMetaObject::invokeMethod(
            made->anchor.get(), [&made] { made->multi = new CurlMulti; },
            Qt::BlockingQueuedConnection);
    }
}

CurlThreads::~CurlThreads() {
    // The CurlMulti goes first, while its thread still runs an event loop; the anchor goes once
    // the thread has stopped.
    for (auto& each : threads_) {
        QMetaObject::invokeMethod(
            each->anchor.get(), [&each] { delete std::exchange(each->multi, nullptr); },
            Qt::BlockingQueuedConnection);
        each->thread.quit();
        each->thread.wait();
        each->anchor.reset();
    }
}

CurlMulti& CurlThreads::Multi(int index) const {
    // With 4 threads, index 5 gives thread 1; the constructor makes at least one, so the divisor
    // is not zero.
    return *threads_[std::size_t(index) % threads_.size()]->multi;
}

}  // namespace platform
