#include "platform/core/EventLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include "platform/core/Tick.h"

namespace platform {

namespace {

bool shuttingDown = false;

}  // namespace

void BeginShutdown() {
    shuttingDown = true;
}

bool ShuttingDown() {
    return shuttingDown;
}

void Yield() {
    if (shuttingDown) {
        return;
    }
    // Events posted inside the program (queued calls, component reports) run
    // at every yield. Looking at sockets and timers costs a system call, so a
    // yield that follows the last look within 100 microseconds skips it: a
    // loop that yields per 1 KiB piece would otherwise spend most of its time
    // polling. No event waits longer than that for its turn.
    static QElapsedTimer lastLook;
    QCoreApplication::sendPostedEvents();
    if (!lastLook.isValid() || lastLook.nsecsElapsed() >= 100'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        lastLook.start();
    }
}

void WaitForNextEvent(std::uint32_t maxMs) {
    if (shuttingDown) {
        return;
    }
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(int(maxMs));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

bool WaitUntil(const std::function<bool()>& done, std::uint32_t timeoutMs) {
    if (done()) {
        return true;
    }
    if (shuttingDown) {
        return false;
    }
    // The idle timer only bounds how long the loop may block; it does no work.
    QTimer wake;
    wake.setTimerType(Qt::PreciseTimer);
    wake.start(10);
    const std::uint32_t start = GetTickCount();
    while (!done()) {
        if (shuttingDown) {
            return false;
        }
        if (timeoutMs != kWaitForever && TickDiff(GetTickCount(), start) >= timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

}  // namespace platform
