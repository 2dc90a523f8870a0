/*
 * Checks that tick differences come out right across the 32-bit wrap and that the live counter
 * advances.
 */
#include "platform/core/Tick.h"

#include <gtest/gtest.h>

#include <limits>

using platform::GetTickCount;
using platform::TickDiff;

TEST(Tick, DifferencesSurviveTheWrap) {
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(TickDiff(1500, 1000), 1500u - 1000u);
    EXPECT_EQ(TickDiff(4, kMax - 5), 10u);  // 6 ms before the wrap, 4 after
    EXPECT_EQ(TickDiff(0, kMax), 1u);
    EXPECT_EQ(TickDiff(7, 7), 0u);
}

TEST(Tick, CountsMillisecondsForward) {
    const std::uint32_t start = GetTickCount();
    std::uint32_t now = start;
    // Spins until the counter itself has moved 20 ms; a counter that stood still would keep the
    // loop from ending.
    while (TickDiff(now, start) < 20) {
        now = GetTickCount();
    }
    EXPECT_LT(TickDiff(now, start), 1000u);
}
