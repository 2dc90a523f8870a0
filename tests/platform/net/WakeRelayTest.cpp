// Work posted to a receiving thread's multi handle: it runs there, in the
// order posted, and its thread is woken at once when nothing else is going
// on, by a thread that comes by while transfers are under way, and by the
// asking thread a moment later when none comes by.
#include "platform/net/WakeRelay.h"

#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/core/EventLoop.h"
#include "platform/net/CurlMulti.h"
#include "platform/net/CurlThreads.h"

namespace {

using platform::WakeRelay;

// Waits without running the calling thread's events.
bool TurnsTrueAlone(const std::atomic<bool>& flag) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag.load() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return flag.load();
}

// Counts a transfer under way for as long as it lives.
struct TransferUnderWay {
    TransferUnderWay() { WakeRelay::Instance().TransferBegan(); }
    ~TransferUnderWay() { WakeRelay::Instance().TransferEnded(); }
};

TEST(WakeRelay, PostedWorkRunsOnTheMultisThreadInTheOrderPosted) {
    platform::CurlThreads threads(1);
    platform::CurlMulti& multi = threads.Multi(0);
    std::mutex mutex;
    std::vector<int> ran;
    std::vector<QThread*> where;
    for (int i = 0; i < 100; ++i) {
        multi.Post([&, i] {
            const std::lock_guard lock(mutex);
            ran.push_back(i);
            where.push_back(QThread::currentThread());
        });
    }
    multi.PostAndWait([&] {
        const std::lock_guard lock(mutex);
        ran.push_back(100);
    });
    // No transfer is under way: each thread was woken at once, and the
    // wait ran after everything posted before it.
    const std::lock_guard lock(mutex);
    ASSERT_EQ(ran.size(), 101u);
    for (int i = 0; i <= 100; ++i) {
        EXPECT_EQ(ran[std::size_t(i)], i);
    }
    for (QThread* thread : where) {
        EXPECT_EQ(thread, multi.thread());
        EXPECT_NE(thread, QThread::currentThread());
    }
}

TEST(WakeRelay, WhileTransfersAreUnderWayAThreadComingByWakesTheOneAsked) {
    platform::CurlThreads threads(2);
    const TransferUnderWay underWay;
    std::atomic<bool> ran{false};
    threads.Multi(0).Post([&] { ran = true; });
    // Handed on: neither the asking thread's events nor a thread coming by
    // have run yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(ran.load());
    std::thread([] { WakeRelay::Instance().PassBy(); }).join();
    EXPECT_TRUE(TurnsTrueAlone(ran));
}

TEST(WakeRelay, WhenNoThreadComesByTheAskingThreadWakesItSoonAfter) {
    platform::CurlThreads threads(1);
    const TransferUnderWay underWay;
    std::atomic<bool> ran{false};
    threads.Multi(0).Post([&] { ran = true; });
    EXPECT_TRUE(platform::WaitUntil([&] { return ran.load(); }, 10000));
}

// A multi that goes with work still posted and its wake-up handed on takes
// both with it: a thread coming by afterwards wakes nothing that is gone.
TEST(WakeRelay, AMultiThatGoesIsForgotten) {
    std::atomic<bool> ran{false};
    {
        platform::CurlThreads threads(1);
        const TransferUnderWay underWay;
        threads.Multi(0).Post([&] { ran = true; });
    }
    WakeRelay::Instance().PassBy();
    EXPECT_FALSE(ran.load());
}

}  // namespace
