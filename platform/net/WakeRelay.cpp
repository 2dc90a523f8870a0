#include "platform/net/WakeRelay.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <shared_mutex>
#include <utility>

#include "platform/net/CurlMulti.h"

namespace platform {

namespace {

// How long a wake-up waits for a receiving thread to come by.
constexpr std::chrono::milliseconds kFallbackDelay{1};

}  // namespace

WakeRelay& WakeRelay::Instance() {
    static WakeRelay relay;
    return relay;
}

void WakeRelay::Wake(CurlMulti& multi) {
    const QCoreApplication* app = QCoreApplication::instance();
    QThread* caller = QThread::currentThread();
    const bool canWaitHere =
        app && caller == app->thread() && QAbstractEventDispatcher::instance(caller) != nullptr;
    if (!canWaitHere || underWay_.load() == 0) {
        multi.WakeNow();
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        if (std::find(asked_.begin(), asked_.end(), &multi) == asked_.end()) {
            asked_.push_back(&multi);
        }
        anyAsked_.store(true);
    }
    // The transfers under way may all have ended since they were counted.
    if (underWay_.load() == 0) {
        PassBy();
        return;
    }
    ArmFallback();
}

void WakeRelay::PassBy() {
    if (!anyAsked_.load()) {
        return;  // the common case, without a lock
    }
    // A multi that goes waits until the ones taken here are woken.
    const std::shared_lock alive(alive_);
    std::vector<CurlMulti*> asked;
    {
        const std::lock_guard lock(mutex_);
        asked.swap(asked_);
        anyAsked_.store(false);
    }
    // Outside the list's lock, which the asking thread must not wait for
    // while wake-ups are under way.
    for (CurlMulti* multi : asked) {
        multi->WakeNow();
    }
}

void WakeRelay::Forget(CurlMulti& multi) {
    const std::unique_lock alive(alive_);
    const std::lock_guard lock(mutex_);
    asked_.erase(std::remove(asked_.begin(), asked_.end(), &multi), asked_.end());
}

void WakeRelay::ArmFallback() {
    if (fallbackArmed_.exchange(true)) {
        return;
    }
    QTimer::singleShot(kFallbackDelay, Qt::PreciseTimer, QCoreApplication::instance(), [this] {
        fallbackArmed_.store(false);
        PassBy();
    });
}

}  // namespace platform
