#include "EngineFixture.h"
#include "ScriptedServer.h"

using transfer::kBlack;
using transfer::kFaultColour;
using transfer::kHeldColour;
using transfer::StatusLabel;

TEST_F(EngineTest, TheFirstPollAfterEngineInitStartsAtSlot2) {
    Load();
    ASSERT_TRUE(engine->EngineInit());
    ASSERT_EQ(engine->RequestURL(Bytes(10)), 1);
    ASSERT_EQ(engine->RequestURL(Bytes(20)), 2);
    ASSERT_TRUE(WaitForStatus(1, 2));
    ASSERT_TRUE(WaitForStatus(2, 2));
    EXPECT_EQ(engine->GetRequestDATA(), 2);
    EXPECT_EQ(engine->NextPoll(), 2);
    EXPECT_EQ(engine->GetRequestDATA(), 1);
    EXPECT_EQ(engine->NextPoll(), 3);
}

TEST_F(EngineTest, HeldSlotsAreHandedOverInTurnFromNextPoll) {
    Load();
    ASSERT_TRUE(engine->EngineInit());
    EXPECT_EQ(engine->GetRequestDATA(), -2);
    ASSERT_EQ(engine->NextPoll(), 2);
    const QString hold = server.Url("/hold");
    for (const QString& address : {hold, hold, Bytes(10), Bytes(20)}) {
        ASSERT_GT(engine->RequestURL(address), 0);
    }
    ASSERT_TRUE(WaitForStatus(3, 2));
    ASSERT_TRUE(WaitForStatus(4, 2));
    EXPECT_EQ(engine->GetRequestDATA(), 3);
    EXPECT_EQ(engine->TGurl, Bytes(10));
    EXPECT_EQ(engine->GetRequestDATA(), 4);
    EXPECT_EQ(engine->TGurl, Bytes(20));
    EXPECT_EQ(engine->GetRequestDATA(), -1);
}

TEST_F(EngineTest, WithOneSlotEveryPollLooksAtSlot1) {
    Set("CONNECTION", "NUM", "1");
    Load();
    ASSERT_EQ(engine->RequestURL(Bytes(10)), 1);
    EXPECT_EQ(engine->RequestURL(Bytes(10)), -1);
    ASSERT_TRUE(WaitForStatus(1, 2));
    EXPECT_EQ(engine->GetRequestDATA(), 1);
    EXPECT_EQ(engine->NextPoll(), 1);
    EXPECT_EQ(engine->GetRequestDATA(), -2);
    EXPECT_EQ(engine->NextPoll(), 1);
}

TEST_F(EngineTest, AnOverdueTransferIsTimedOutByOnePollAndHandedOverByTheNext) {
    Load();  // no EngineInit: the component itself has no time limit
    engine->Tout = 1;
    const QString address = server.Url("/hold");
    ASSERT_EQ(engine->RequestURL(address), 1);
    ASSERT_TRUE(platform::WaitUntil([&] { return engine->Slots().StartTick[1] != 0; }, 20000));

    int result = 0;
    ASSERT_TRUE(platform::WaitUntil(
        [&] {
            result = engine->GetRequestDATA();
            return Status(1) == 2;
        },
        20000));
    EXPECT_EQ(result, -1);
    const auto& arrays = engine->Slots();
    EXPECT_EQ(arrays.SlotHead[1], "ERR:TimeOut");
    EXPECT_FALSE(arrays.SlotData[1].Exists());
    EXPECT_EQ(arrays.StartTick[1], 0u);
    EXPECT_EQ(arrays.ElapsedMs[1], 0);
    EXPECT_FALSE(engine->Inet(1).StillExecuting());
    EXPECT_EQ(Label(1, Column::AITLabel), (StatusLabel{"TimeOut", kFaultColour}));
    EXPECT_EQ(Label(1, Column::ByteLabel), (StatusLabel{"? byte", kBlack}));
    EXPECT_EQ(Label(1, Column::URLLabel), (StatusLabel{address, kHeldColour}));

    EXPECT_EQ(engine->GetRequestDATA(), 1);
    EXPECT_EQ(engine->TGhead, "ERR:TimeOut");
    EXPECT_FALSE(engine->TGdata.Exists());
    EXPECT_EQ(engine->Ttime, 0);
    EXPECT_EQ(engine->TGurl, address);

    // A poll that hands nothing over clears the record but the address.
    EXPECT_EQ(engine->GetRequestDATA(), -2);
    EXPECT_EQ(engine->TGurl, address);
    EXPECT_TRUE(engine->TGhead.isEmpty());
    EXPECT_FALSE(engine->TGdata.Exists());
    EXPECT_EQ(engine->Ttime, 0);
}

TEST_F(EngineTest, TheTimeOutAllowsToutPlusHalfASecondAcrossTheTickWrap) {
    // The tick count wraps 200 ms after the transfer starts.
    std::uint32_t now = 0xFFFFFFFFu - 200;
    Load([&now] { return now; });
    const std::uint32_t start = now;
    ASSERT_EQ(engine->RequestURL(server.Url("/hold")), 1);
    ASSERT_TRUE(platform::WaitUntil([&] { return engine->Slots().StartTick[1] != 0; }, 20000));
    ASSERT_EQ(engine->Slots().StartTick[1], start);

    const struct {
        std::uint32_t elapsed;
        int status;
    } steps[] = {{60400, 1}, {60500, 1}, {60600, 2}};
    for (const auto& step : steps) {
        now = start + step.elapsed;
        EXPECT_EQ(engine->GetRequestDATA(), -1) << step.elapsed;
        EXPECT_EQ(Status(1), step.status) << step.elapsed;
    }
    EXPECT_EQ(engine->GetRequestDATA(), 1);
    EXPECT_EQ(engine->TGhead, "ERR:TimeOut");
}

TEST_F(EngineTest, ATransferOnAKeptAliveConnectionIsTimedToo) {
    std::uint32_t now = 1000;
    Load([&now] { return now; });
    // The second transfer goes over the kept-alive connection of the first;
    // its component still reports connecting, so the engine times it.
    ASSERT_EQ(engine->RequestURL(Bytes(10)), 1);
    ASSERT_EQ(Collect(), 1);
    ASSERT_EQ(engine->RequestURL(server.Url("/hold")), 1);
    ASSERT_TRUE(WaitForHolds(1));
    // The connected report may still be queued when the server has the request.
    ASSERT_TRUE(platform::WaitUntil([&] { return engine->Slots().StartTick[1] != 0; }, 20000));
    EXPECT_EQ(engine->Slots().StartTick[1], now);
    now += 3'600'000;
    EXPECT_EQ(engine->GetRequestDATA(), -1);
    EXPECT_EQ(Status(1), 2);
    EXPECT_EQ(engine->GetRequestDATA(), 1);
    EXPECT_EQ(engine->TGhead, "ERR:TimeOut");
}

// The time-out counts silence: a body that keeps coming is never cut off,
// however long it takes, and its time still runs from connecting to the end.
TEST_F(EngineTest, ADownloadThatTakesThreeTimesTheTimeOutIsHandedOverWhole) {
    Load();
    engine->Tout = 1;
    ASSERT_TRUE(engine->EngineInit());  // the components get the time-out too
    ASSERT_EQ(engine->RequestURL(server.Url("/trickle/30")), 1);
    ASSERT_EQ(Collect(), 1);
    EXPECT_TRUE(engine->TGhead.startsWith("HTTP/1.1 200 OK\r\n")) << engine->TGhead.toStdString();
    EXPECT_EQ(engine->TGdata.ReadAll(), Body(30 * kPiece));
    EXPECT_GE(engine->Ttime, 3000);
}

// A server that sends a byte every 200 ms is never silent for the time-out;
// it is cut off once it has stayed below the slowest rate for MINRATETIME,
// its head saying so, and its slot is free for the next address.
TEST_F(EngineTest, ATransferBelowTheSlowestRateIsCutOffLikeASilentOne) {
    ScriptedServer trickling("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n",
                             ScriptedServer::End::Trickle);
    Set("CONNECTION", "MINRATETIME", "2");
    Load();
    engine->Tout = 1;
    ASSERT_TRUE(engine->EngineInit());
    ASSERT_EQ(engine->RequestURL(trickling.Url("/drip.zip")), 1);
    ASSERT_EQ(Collect(), 1);
    EXPECT_TRUE(engine->TGhead.startsWith("ERR:28\r\n")) << engine->TGhead.toStdString();
    EXPECT_TRUE(engine->TGhead.contains("too slow")) << engine->TGhead.toStdString();
    EXPECT_FALSE(engine->TGdata.Exists());
    EXPECT_EQ(PartFiles(), QStringList());
    ASSERT_EQ(engine->RequestURL(Bytes(10)), 1);
    ASSERT_EQ(Collect(), 1);
    EXPECT_EQ(engine->TGdata.ReadAll(), Body(10));
}

TEST_F(EngineTest, ATransferThatFallsSilentMidBodyIsCutOffAfterTheTimeOut) {
    // With EngineInit the component ends the silence itself after Tout;
    // without it the engine's own check after Tout + 0.5 s is left.
    const struct {
        bool configured;
        const char* head;
    } cases[] = {{true, "ERR:28\r\n"}, {false, "ERR:TimeOut"}};
    for (const auto& c : cases) {
        Load();
        engine->Tout = 1;
        if (c.configured) {
            ASSERT_TRUE(engine->EngineInit());
        }
        // Two seconds of body, longer than the time-out, then silence.
        ASSERT_EQ(engine->RequestURL(server.Url("/trickle/30?stall=20")), 1);
        ASSERT_EQ(Collect(), 1);
        const auto silence = std::chrono::steady_clock::now() - lastPiece.load();
        EXPECT_TRUE(engine->TGhead.startsWith(c.head)) << engine->TGhead.toStdString();
        EXPECT_FALSE(engine->TGdata.Exists());
        EXPECT_GE(silence, std::chrono::milliseconds(1000)) << c.head;
        EXPECT_LE(silence, std::chrono::milliseconds(1000 + 3000)) << c.head;
    }
}
