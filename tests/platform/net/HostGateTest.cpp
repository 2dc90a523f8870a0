/*
 * Checks how HostGate shares out places per host. Enter returns true when there is room; otherwise
 * it keeps the callback, which a later Leave for the same host runs. The callbacks append numbers
 * to a list, from which the tests read the order of admission.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/net/HostGate.h"

using platform::HostGate;

TEST(HostGate, LetsInUpToTheLimitPerHostAndTheRestInTheOrderTheyCame) {
    HostGate gate;
    gate.SetLimit(2);
    std::vector<int> admitted;
    const auto admit = [&admitted](int who) {
        return [&admitted, who] { admitted.push_back(who); };
    };
    int a1 = 0, a2 = 0, a3 = 0, a4 = 0, b1 = 0;
    EXPECT_TRUE(gate.Enter("a", &a1, admit(1)));
    EXPECT_TRUE(gate.Enter("a", &a2, admit(2)));
    EXPECT_FALSE(gate.Enter("a", &a3, admit(3)));
    EXPECT_FALSE(gate.Enter("a", &a4, admit(4)));
    EXPECT_TRUE(gate.Enter("b", &b1, admit(5)));  // another host has room of its own
    EXPECT_TRUE(admitted.empty());

    gate.Leave("a");
    EXPECT_EQ(admitted, std::vector<int>{3});
    // The place went to the one waiting, so a newcomer waits behind the fourth.
    int a5 = 0;
    EXPECT_FALSE(gate.Enter("a", &a5, admit(6)));
    gate.Leave("a");
    gate.Leave("a");
    EXPECT_EQ(admitted, (std::vector<int>{3, 4, 6}));
    // Five entries and three departures leave two places taken and nobody waiting, so these two
    // calls empty the host.
    gate.Leave("a");
    gate.Leave("a");
    EXPECT_TRUE(gate.Enter("a", &a1, admit(7)));
    EXPECT_TRUE(gate.Enter("a", &a2, admit(8)));
}

TEST(HostGate, AWithdrawnTransferIsNeverLetIn) {
    HostGate gate;
    gate.SetLimit(1);
    std::vector<int> admitted;
    int first = 0, second = 0, third = 0;
    ASSERT_TRUE(gate.Enter("h", &first, [] {}));
    ASSERT_FALSE(gate.Enter("h", &second, [&] { admitted.push_back(2); }));
    ASSERT_FALSE(gate.Enter("h", &third, [&] { admitted.push_back(3); }));
    // A waiter is known by the address it gave to Enter; the freed place then passes over it to
    // the third.
    gate.Withdraw(&second);
    gate.Leave("h");
    EXPECT_EQ(admitted, std::vector<int>{3});
}

TEST(HostGate, WithoutALimitEveryoneGoesIn) {
    HostGate gate;
    int who = 0;
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(gate.Enter("h", &who, [] { FAIL() << "nobody waits without a limit"; }));
    }
}
