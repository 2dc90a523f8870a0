#include "platform/core/EventLoop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "platform/core/Tick.h"

using platform::GetTickCount;
using platform::TickDiff;
using platform::WaitUntil;
using platform::Yield;

TEST(Yield, RunsEventsThatArePendingNow) {
    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    EXPECT_FALSE(ran);
    Yield();
    EXPECT_TRUE(ran);
}

TEST(WaitUntil, ReturnsSoonAfterAnEventSetsTheFlag) {
    bool flag = false;
    QTimer::singleShot(50, [&] { flag = true; });
    const std::uint32_t start = GetTickCount();
    EXPECT_TRUE(WaitUntil([&] { return flag; }));
    const std::uint32_t waited = TickDiff(GetTickCount(), start);
    EXPECT_GE(waited, 45u);
    EXPECT_LT(waited, 2000u);  // bounded only to keep a broken loop from hanging the suite
}

TEST(WaitUntil, RunsHandlersNestedInsideTheWait) {
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    EXPECT_TRUE(WaitUntil([&] { return ticks >= 5; }));
    EXPECT_GE(ticks, 5);
}

TEST(WaitUntil, SeesAFlagSetOutsideAnyEventWithinItsPollInterval) {
    // Nothing posts an event here: only the wait's own wake-ups can notice.
    int looks = 0;
    EXPECT_TRUE(WaitUntil([&] { return ++looks >= 4; }));
    EXPECT_EQ(looks, 4);
}

TEST(WaitUntil, GivesUpAfterItsTimeout) {
    const std::uint32_t start = GetTickCount();
    EXPECT_FALSE(WaitUntil([] { return false; }, 30));
    EXPECT_GE(TickDiff(GetTickCount(), start), 30u);
    EXPECT_TRUE(WaitUntil([] { return true; }, 0));
}

TEST(WaitForNextEvent, ReturnsWhenAnEventRanOrTheBoundPassed) {
    bool ran = false;
    QTimer::singleShot(5, [&] { ran = true; });
    const std::uint32_t first = GetTickCount();
    // A few passes at most: other events may wake a wait before the timer's.
    for (int pass = 0; pass < 3 && !ran; ++pass) {
        platform::WaitForNextEvent(3000);
    }
    EXPECT_TRUE(ran);
    // Woken by the timer's event, not by the end of the bound.
    EXPECT_LT(TickDiff(GetTickCount(), first), 2500u);

    const std::uint32_t start = GetTickCount();
    platform::WaitForNextEvent(20);
    EXPECT_LT(TickDiff(GetTickCount(), start), 2000u);  // bounded, never stuck
}

// Each test runs in a process of its own, so the shutdown begun here ends
// nothing but this test.
TEST(Shutdown, EndsANestedWaitAtOnceAndRunsNoFurtherEvents) {
    bool innerEnded = false;
    QTimer::singleShot(20, [&] {
        // A wait nested inside a handler, for a flag that never comes.
        innerEnded = !WaitUntil([] { return false; });
    });
    QTimer::singleShot(60, [] { platform::BeginShutdown(); });
    const std::uint32_t start = GetTickCount();
    EXPECT_FALSE(WaitUntil([] { return false; }));
    EXPECT_TRUE(innerEnded);
    EXPECT_LT(TickDiff(GetTickCount(), start), 2000u);
    EXPECT_TRUE(platform::ShuttingDown());

    bool ran = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    Yield();
    platform::WaitForNextEvent(10);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(WaitUntil([] { return true; }));
}
