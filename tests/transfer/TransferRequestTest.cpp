/*
 * Drives a transfer engine against test servers, from placing an address to taking the result out
 * of the transfer record. A test writes the settings and origin rows it needs, loads the engine,
 * places addresses with RequestURL and takes results back with Collect or GetRequestDATA. It then
 * checks slot states, labels, the record or what the server received. NUM sizes the pool during
 * construction and PERHOST is read by EngineInit, so both are set before the engine is loaded.
 */
#include "EngineFixture.h"
#include "KeepAliveServer.h"
#include "ScriptedServer.h"

using transfer::kInUseColour;
using transfer::StatusLabel;

TEST_F(EngineTest, TheLowestFreeSlotWinsAndAFullPoolStartsNothing) {
    Set("CONNECTION", "NUM", "5");
    Load();
    const QString hold = server.Url("/hold");
    // Only slots 1 and 5 get an address that finishes; the three held requests between them keep
    // their slots busy throughout.
    const QString addresses[] = {Bytes(10), hold, hold, hold, Bytes(20)};
    for (int slot = 1; slot <= 5; ++slot) {
        ASSERT_EQ(engine->RequestURL(addresses[slot - 1]), slot);
        EXPECT_EQ(Status(slot), 1);
        EXPECT_EQ(Label(slot, Column::AITLabel), (StatusLabel{"使用中", kInUseColour}));
        EXPECT_EQ(Label(slot, Column::ByteLabel), (StatusLabel{"? byte", kInUseColour}));
        EXPECT_EQ(Label(slot, Column::URLLabel), (StatusLabel{addresses[slot - 1], kInUseColour}));
    }
    // Status 2 means the result is held for collection, so both ends of the pool are finished but
    // not yet freed.
    ASSERT_TRUE(WaitForStatus(1, 2));
    ASSERT_TRUE(WaitForStatus(5, 2));
    // A held slot is not free.
    EXPECT_FALSE(engine->HasFreeSlot());
    // Slot 5 is handed over, and so freed, first.
    EXPECT_EQ(Collect(), 5);
    EXPECT_TRUE(engine->HasFreeSlot());
    EXPECT_EQ(Collect(), 1);
    // The slots were freed in the order 5, 1 but are filled in the order 1, 5, so the lowest
    // number decides and not the slot freed last.
    EXPECT_EQ(engine->RequestURL(hold), 1);
    EXPECT_EQ(engine->RequestURL(hold), 5);
    // Three requests from the first round and the two just placed make five.
    ASSERT_TRUE(WaitForHolds(5));
    // The server may have the request before the report of its sending arrives.
    ASSERT_TRUE(platform::WaitUntil([&] { return Label(5, Column::StateLabel).text == "Sock05:5"; },
                                    20000));

    // The snapshot is taken once slot 5 shows its last expected state; a report arriving later
    // would change a row and look like an effect of the refused request.
    const Rows before = AllRows();
    EXPECT_FALSE(engine->HasFreeSlot());
    EXPECT_EQ(engine->RequestURL(Bytes(30)), -1);
    EXPECT_EQ(AllRows(), before);
    // Twenty rounds of events give a transfer started by mistake the chance to reach the server,
    // where it would raise the count of holds to six.
    for (int i = 0; i < 20; ++i) {
        WaitForEvents();
    }
    EXPECT_EQ(holds, 5);
    for (int slot = 1; slot <= 5; ++slot) {
        EXPECT_EQ(Status(slot), 1) << slot;
    }
}

// Neither the address nor a running transfer for it is used to merge requests, so a caller that
// wants a file once must see to that itself.
TEST_F(EngineTest, TheSameAddressPlacedTwiceTakesTwoSlotsAndGivesTwoResults) {
    Load();
    EXPECT_EQ(engine->RequestURL(Bytes(2000)), 1);
    EXPECT_EQ(engine->RequestURL(Bytes(2000)), 2);
    // A set, because the two transfers may finish in either order; it also shows that no slot was
    // handed over twice.
    std::set<int> handedOver;
    for (int i = 0; i < 2; ++i) {
        handedOver.insert(Collect());
        EXPECT_EQ(engine->TGurl, Bytes(2000));
        EXPECT_EQ(engine->TGdata.ReadAll(), Body(2000));
    }
    EXPECT_EQ(handedOver, (std::set<int>{1, 2}));
    // The answer -2 says that every slot is free again, where -1 would mean that one is still in
    // use or held.
    EXPECT_EQ(engine->GetRequestDATA(), -2);
}

// An origin row holds the address, the page where it was found and the page that led there. The
// first row for the address decides: the REF of its found page is the referer, and without a REF
// the third field is used.
TEST_F(EngineTest, RefererComesFromTheFirstOriginRowAndThePagesRef) {
    const QString found = server.Url("/echo?link=found");
    const QString noRef = server.Url("/echo?link=noref");
    const QString unknown = server.Url("/echo?link=unknown");
    origins.Add({found, "http://pages.example/a", "http://from.example/a"});
    origins.Add({found, "http://pages.example/b", "http://from.example/b"});
    origins.Add({noRef, "http://pages.example/none", "http://from.example/none"});
    origins.Add({noRef, "http://pages.example/a", "http://from.example/a"});
    Set("http://pages.example/a", "REF", "http://ref.example/a");
    Set("http://pages.example/b", "REF", "http://ref.example/b");
    Load();

    const struct {
        QString address;
        const char* agent;  // nullptr: no AGENT key
        // The referer comes first, then the agent twice, as the request carries it in two headers.
        std::string echoed;
    } cases[] = {
        {found, nullptr, "http://ref.example/a|ぴこみけ|ぴこみけ"},
        {noRef, nullptr, "http://from.example/none|ぴこみけ|ぴこみけ"},
        {unknown, nullptr, "|ぴこみけ|ぴこみけ"},
        {found, "TestAgent/2.0", "http://ref.example/a|TestAgent/2.0|TestAgent/2.0"},
    };
    for (const auto& c : cases) {
        if (c.agent) {
            // The engine is not loaded again, so this also shows that the agent is read for each
            // request. The key stays set for later cases, which is why the case with an agent
            // stands last.
            Set("CONF", "AGENT", c.agent);
        }
        // Each result is collected before the next address is placed, so slot 1 is free every
        // time.
        ASSERT_EQ(engine->RequestURL(c.address), 1);
        ASSERT_EQ(Collect(), 1);
        EXPECT_EQ(engine->TGdata.ReadAll().toStdString(), c.echoed) << c.address.toStdString();
    }
}

TEST_F(EngineTest, TheRequestCarriesTheHeaderTextLinesAsTheyStand) {
    ScriptedServer raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                       ScriptedServer::End::Close);
    const QString address = raw.Url("/file.jpg");
    origins.Add({address, "http://pages.example/a", "http://from.example/a"});
    Set("http://pages.example/a", "REF", "http://ref.example/a");
    Set("CONF", "AGENT", "TestAgent/2.0");
    Load();
    ASSERT_EQ(engine->RequestURL(address), 1);
    ASSERT_EQ(Collect(), 1);
    EXPECT_EQ(engine->TGdata.ReadAll(), "ok");
    const std::string request = raw.LastRequest();
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for the request line as a prefix.
    EXPECT_EQ(request.rfind("GET /file.jpg HTTP/1.1\r\n", 0), 0u) << request;
    // The line break in front ties each match to the start of a header line, and the one behind it
    // to the end, so a longer value would not pass.
    for (const char* line :
         {"\r\nREFERER: http://ref.example/a\r\n", "\r\nUSER_AGENT: TestAgent/2.0\r\n",
          "\r\nUser-Agent: TestAgent/2.0\r\n"}) {
        EXPECT_NE(request.find(line), std::string::npos) << line << " in " << request;
    }
}

// A failed start still takes a slot and yields a result, so a caller collects it like any other
// and needs no separate error path.
TEST_F(EngineTest, AnAddressThatCannotBeStartedIsHeldAsAnError) {
    Load();
    const QString address = "ftp://127.0.0.1/file.zip";
    ASSERT_EQ(engine->RequestURL(address), 1);
    // No wait comes before this check: the error is already held when RequestURL returns.
    EXPECT_EQ(Status(1), 2);
    EXPECT_TRUE(engine->Slots().SlotHead[1].startsWith("ERR:35751\r\n"));
    EXPECT_EQ(Label(1, Column::AITLabel), (StatusLabel{"エラー", transfer::kFaultColour}));
    EXPECT_EQ(Label(1, Column::URLLabel), (StatusLabel{address, transfer::kHeldColour}));
    ASSERT_EQ(Collect(), 1);
    EXPECT_EQ(engine->TGurl, address);
    EXPECT_TRUE(engine->TGhead.startsWith("ERR:35751\r\n"));
    // An error has no body, so the record has no part file either.
    EXPECT_FALSE(engine->TGdata.Exists());
}

// A settings file edited by hand can hold a lone CR inside a value; the
// referer and the agent still make one header line each.
TEST_F(EngineTest, ALineBreakInTheRefererOrAgentNeverAddsAHeader) {
    ScriptedServer raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                       ScriptedServer::End::Close);
    const QString address = raw.Url("/file.jpg");
    origins.Add({address, "http://pages.example/a", "http://from.example/a"});
    // The file is written as raw text so that the lone CR stands inside each value just as an
    // editor could have left it.
    folder.Write("pikomike.ini",
                 "[http://pages.example/a]\r\nREF=http://ref.example/\rX-Injected: ref\r\n"
                 "[CONF]\r\nAGENT=Agent/1\rX-Injected: agent\r\n");
    Load();
    ASSERT_EQ(engine->RequestURL(address), 1);
    ASSERT_EQ(Collect(), 1);
    const std::string request = raw.LastRequest();
    // Both forms are looked for, since a CR left in the value would show up without an LF behind
    // it.
    EXPECT_EQ(request.find("\r\nX-Injected"), std::string::npos) << request;
    EXPECT_EQ(request.find("\rX-Injected"), std::string::npos) << request;
    // The break is taken out; what stood after it stays in the same line.
    for (const char* line : {"\r\nREFERER: http://ref.example/X-Injected: ref\r\n",
                             "\r\nUser-Agent: Agent/1X-Injected: agent\r\n"}) {
        EXPECT_NE(request.find(line), std::string::npos) << line << " in " << request;
    }
}

// A server that drops every request on a kept-alive connection: libcurl
// would send each attempt again on one idle connection after another.
TEST_F(EngineTest, AFailedAttemptReachesTheServerAtMostTwice) {
    KeepAliveServer keepAlive(KeepAliveServer::Drop::Reset);
    Load();
    ASSERT_TRUE(engine->EngineInit());
    keepAlive.Gather(engine->SlotCount);
    // Every slot at once leaves one kept-alive connection per slot.
    for (int slot = 1; slot <= engine->SlotCount; ++slot) {
        ASSERT_EQ(engine->RequestURL(keepAlive.Url("/ok")), slot);
    }
    // Collecting every answer first leaves all the connections idle, so the attempts below start
    // with a full set of them to reuse.
    for (int slot = 1; slot <= engine->SlotCount; ++slot) {
        ASSERT_GT(Collect(), 0);
        ASSERT_EQ(engine->TGdata.ReadAll(), "ok") << slot << engine->TGhead.toStdString();
    }
    // Four attempts, as the dispatcher makes them with the default RETRY of 2.
    const QString address = keepAlive.Url("/file.zip");
    for (int attempt = 1; attempt <= 4; ++attempt) {
        ASSERT_GT(engine->RequestURL(address), 0);
        ASSERT_GT(Collect(), 0);
        // Each attempt must end as an error result, however often the request was sent underneath.
        EXPECT_TRUE(engine->TGhead.startsWith("ERR:")) << attempt;
    }
    // The bounds are on the total: four attempts reaching the server once each make 4, and twice
    // each make 8.
    EXPECT_GE(keepAlive.Requests("/file.zip"), 4);
    EXPECT_LE(keepAlive.Requests("/file.zip"), 8);
}

TEST_F(EngineTest, PerHostHoldsTheTransfersToOneHostAtOnceAndTheOthersWaitWithoutTimingOut) {
    Set("CONNECTION", "PERHOST", "2");
    transfer::TransferEngine& engine = LoadOnThreads(16);
    engine.Tout = 1;  // each waits far longer than this for its turn
    // EngineInit hands Tout to the components and the limit to the host gate, so both have to be
    // set before this call.
    ASSERT_TRUE(engine.EngineInit());

    constexpr int kFiles = 20;
    int placed = 0;
    std::set<QString> arrived;
    const bool done = platform::WaitUntil(
        [&] {
            // The pool has at most 16 slots for 20 files, so the rest are placed as collected
            // results free their slots.
            while (placed < kFiles && engine.HasFreeSlot()) {
                engine.RequestURL(server.Url("/slow/" + std::to_string(100 + placed)));
                ++placed;
            }
            if (engine.GetRequestDATA() > 0) {
                EXPECT_TRUE(engine.TGhead.startsWith("HTTP/1.1 200"))
                    << engine.TGhead.toStdString();
                // The last part of the path is the size asked for: /slow/100 must bring 100 bytes,
                // and the final file, /slow/119, must bring 119.
                EXPECT_EQ(engine.TGdata.Size(), engine.TGurl.section('/', -1).toInt());
                arrived.insert(engine.TGurl);
            }
            return int(arrived.size()) == kFiles;
        },
        30000);
    EXPECT_TRUE(done) << arrived.size() << " of " << kFiles;
    // Exactly 2 shows both that the limit held and that it was used to the full.
    EXPECT_EQ(peakInFlight, 2);
}

TEST_F(EngineTest, PerHostOutsideOneToSixteenSetsNoLimit) {
    // These stand for a missing value, both sides of the range, text that is no number and a
    // negative number.
    for (const char* value : {"", "0", "17", "two", "-1"}) {
        SCOPED_TRACE(value);
        Set("CONNECTION", "PERHOST", value);
        // The peak is kept across rounds, so without this reset one good round would let the later
        // ones pass.
        peakInFlight = 0;
        transfer::TransferEngine& engine = LoadOnThreads(4);
        ASSERT_TRUE(engine.EngineInit());
        for (int file = 0; file < 4; ++file) {
            engine.RequestURL(server.Url("/slow/10?n=" + std::to_string(file)));
        }
        int collected = 0;
        EXPECT_TRUE(platform::WaitUntil(
            [&] { return engine.GetRequestDATA() > 0 && ++collected == 4; }, 20000));
        // More than 2 at once is enough to rule out a small limit, without demanding that all four
        // overlap.
        EXPECT_GT(peakInFlight, 2);
    }
}
