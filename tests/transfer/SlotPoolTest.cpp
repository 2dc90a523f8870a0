#include "EngineFixture.h"

using transfer::kBlack;
using transfer::StatusLabel;

TEST_F(EngineTest, SlotCountFollowsNumHeldToTheSixteenRows) {
    // A number is held to the range 1 to 16, so -2 gives 1 and 40 gives 16. Text that is no number
    // counts like a missing key and gives 16.
    const struct {
        const char* num;  // nullptr: no key
        int slotCount;
    } cases[] = {{nullptr, 16}, {"3", 3}, {"0", 1}, {"-2", 1}, {"40", 16}, {"abc", 16}};
    for (const auto& c : cases) {
        // The case without a key must stay first, as nothing in the loop removes a key once it is
        // set.
        if (c.num) {
            Set("CONNECTION", "NUM", c.num);
        }
        transfer::TransferEngine& loaded = Load();
        EXPECT_EQ(loaded.SlotCount, c.slotCount) << (c.num ? c.num : "(none)");
        // Two entries more than slots: with 3 slots the indexes run from 0 to 4, one below slot 1
        // and one above the last.
        EXPECT_EQ(loaded.Slots().SlotStatus.size(), std::size_t(c.slotCount + 2));
        EXPECT_EQ(loaded.Inet(c.slotCount).Index(), c.slotCount);
        EXPECT_EQ(loaded.Tout, 60);
        EXPECT_EQ(loaded.NextPoll(), 1);
    }
}

TEST_F(EngineTest, LoadingShowsTheDesignTextsAndRowsAboveTheSlotsKeepThem) {
    Set("CONNECTION", "NUM", "3");
    Load();
    EXPECT_EQ(Label(1, Column::StateLabel), (StatusLabel{"Sock01:(NONE)", kBlack}));
    EXPECT_EQ(Label(16, Column::StateLabel), (StatusLabel{"Sock16:(NONE)", kBlack}));
    EXPECT_EQ(Label(9, Column::AITLabel), (StatusLabel{"待機中", kBlack}));
    EXPECT_EQ(Label(9, Column::ByteLabel), (StatusLabel{"0 byte", kBlack}));
    EXPECT_EQ(Label(9, Column::URLLabel), (StatusLabel{"(NONE)", kBlack}));
    // Taken before the first request, as the state that rows 4 to 16 must still show afterwards.
    const Rows design = AllRows();

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(engine->RequestURL(server.Url("/hold")), i + 1);
    }
    // All three slots are in use, so the fourth request is turned down with -1 and must not touch
    // any row above them.
    EXPECT_EQ(engine->RequestURL(server.Url("/hold")), -1);
    ASSERT_TRUE(WaitForHolds(3));
    const Rows now = AllRows();
    for (int row = 4; row <= 16; ++row) {
        EXPECT_EQ(now[row - 1], design[row - 1]) << row;
    }
    // Row 1 did change, so the equal rows above are not just the result of nothing having
    // happened.
    EXPECT_NE(now[0], design[0]);
}

TEST_F(EngineTest, EngineInitGivesEveryComponentTheProxyAndTimeOut) {
    Set("CONNECTION", "NUM", "2");
    Load();
    // The order matters: the last case expects the proxy text that the second one left behind. An
    // empty port still leaves the colon at the end.
    const struct {
        const char* proxy;
        const char* port;
        int accessType;
        const char* proxyText;
    } cases[] = {
        {"proxy.example", "8080", platform::Inet::kNamedProxy, "http://proxy.example:8080"},
        {"proxy.example", "", platform::Inet::kNamedProxy, "http://proxy.example:"},
        // No proxy: the default connection, the proxy text left as it was.
        {"", "3128", platform::Inet::kDefaultAccess, "http://proxy.example:"},
    };
    for (const auto& c : cases) {
        Set("CONF", "PROXY", c.proxy);
        Set("CONF", "PROXYPORT", c.port);
        // EngineInit passes Tout on to the components, so it has to be set before the call.
        engine->Tout = 7;
        EXPECT_TRUE(engine->EngineInit());
        for (int i = 0; i <= 2; ++i) {
            const platform::Inet& inet = engine->Inet(i);
            EXPECT_EQ(inet.AccessType(), c.accessType) << c.proxy << " " << i;
            EXPECT_EQ(inet.Proxy(), c.proxyText) << c.proxy << " " << i;
            EXPECT_EQ(inet.RequestTimeout(), 7);
        }
    }
}

TEST_F(EngineTest, EngineInitGivesEveryComponentTheSlowestRate) {
    Set("CONNECTION", "NUM", "2");
    Load();
    const struct {
        const char* minRate;  // nullptr: no key
        const char* minRateTime;
        long bytesPerSecond;
        long seconds;
    } cases[] = {
        {nullptr, nullptr, 100, 60},
        {"2000", "5", 2000, 5},
        {" 50 ", "1", 50, 1},
        // 0 sets no bound; a time of 0, or anything not a whole number, is
        // the default.
        {"0", "0", 0, 60},
        {"-1", "-5", 100, 60},
        {"1.5", "abc", 100, 60},
    };
    for (const auto& c : cases) {
        if (c.minRate) {
            Set("CONNECTION", "MINRATE", c.minRate);
            Set("CONNECTION", "MINRATETIME", c.minRateTime);
        }
        EXPECT_TRUE(engine->EngineInit());
        for (int i = 0; i <= 2; ++i) {
            const platform::LowSpeedLimit limit = engine->Inet(i).LowSpeed();
            const char* label = c.minRate ? c.minRate : "(none)";
            EXPECT_EQ(limit.bytesPerSecond, c.bytesPerSecond) << label << " " << i;
            EXPECT_EQ(limit.seconds, c.seconds) << label << " " << i;
        }
    }
}

TEST_F(EngineTest, RequestsGoThroughTheConfiguredProxy) {
    TestHttpServer proxy;
    // One request per connection, so the proxy stops at once at the end.
    proxy.Server().set_keep_alive_max_count(1);
    std::string target;
    std::string referer;
    // A client sends a proxy the whole address in the request line, not just the path, so the
    // route matches a full URL and target must equal the address asked for.
    proxy.Server().Get(R"(http://.*)",
                       [&](const httplib::Request& request, httplib::Response& response) {
                           target = request.target;
                           referer = request.get_header_value("REFERER");
                           response.set_content("from the proxy", "text/plain");
                       });
    proxy.Start();
    Set("CONF", "PROXY", "127.0.0.1");
    Set("CONF", "PROXYPORT", QString::number(proxy.Port()));
    // The third field is what arrives as the REFERER header.
    origins.Add({Bytes(5), "http://pages.example/", "http://from.example/"});
    Load();
    ASSERT_TRUE(engine->EngineInit());

    EXPECT_EQ(engine->RequestURL(Bytes(5)), 1);
    ASSERT_EQ(Collect(), 1);
    // This text comes only from the proxy's handler; the address itself would have given a body of
    // 5 bytes.
    EXPECT_EQ(engine->TGdata.ReadAll(), "from the proxy");
    EXPECT_TRUE(engine->TGhead.startsWith("HTTP/1.1 200"));
    EXPECT_EQ(QString::fromStdString(target), Bytes(5));
    EXPECT_EQ(referer, "http://from.example/");
    // target and referer are declared after proxy and so destroyed before it. Stopping here ends
    // the handler that writes to them by reference.
    proxy.Stop();
}

TEST_F(EngineTest, EngineInitCancelsTransfersAndFreesEverySlotButLeavesTheRows) {
    Set("CONNECTION", "NUM", "4");
    Load();
    ASSERT_EQ(engine->RequestURL(Bytes(10)), 1);
    ASSERT_EQ(Collect(), 1);
    const QString lastUrl = engine->TGurl;
    // Slot 1 is free again after the handover. With slot 2 completed and slots 1 and 3 still
    // running, EngineInit meets both kinds at once.
    ASSERT_EQ(engine->RequestURL(server.Url("/hold")), 1);
    ASSERT_EQ(engine->RequestURL(Bytes(3000)), 2);
    ASSERT_EQ(engine->RequestURL(server.Url("/hold")), 3);
    ASSERT_TRUE(WaitForStatus(2, 2));
    ASSERT_TRUE(WaitForHolds(2));
    const Rows before = AllRows();

    EXPECT_TRUE(engine->EngineInit());
    // The second call finds every slot already free and must succeed just the same.
    EXPECT_TRUE(engine->EngineInit());

    const auto& arrays = engine->Slots();
    for (int i = 0; i <= 4; ++i) {
        EXPECT_FALSE(engine->Inet(i).StillExecuting()) << i;
        EXPECT_EQ(arrays.SlotStatus[i], 0) << i;
        EXPECT_EQ(arrays.InetState[i], 0) << i;
        EXPECT_FALSE(arrays.SlotData[i].Exists()) << i;
        EXPECT_TRUE(arrays.SlotHead[i].isEmpty()) << i;
        EXPECT_EQ(arrays.StartTick[i], 0u) << i;
        EXPECT_EQ(arrays.EndTick[i], 0u) << i;
        EXPECT_EQ(arrays.ElapsedMs[i], 0) << i;
    }
    // The rows are not redrawn, so row 2 still reads as held although its slot is free.
    EXPECT_EQ(AllRows(), before);
    EXPECT_EQ(Label(2, Column::AITLabel).text, "保持中");
    EXPECT_EQ(engine->TGurl, lastUrl);
    EXPECT_EQ(engine->NextPoll(), 1);
    // -2 means that no slot is in use; -1 would mean that some are, but none was handed over.
    EXPECT_EQ(engine->GetRequestDATA(), -2);
}

TEST_F(EngineTest, EngineInitGivesEveryComponentTheLargestBodySize) {
    Set("CONNECTION", "NUM", "2");
    Load();
    const qint64 fallback = platform::Inet::kDefaultMaxBodySize;
    // 5000000000 does not fit in 32 bits, so the setting must be read as a 64-bit number. Empty,
    // zero, negative and non-numeric values all give the default.
    const struct {
        const char* maxBytes;
        qint64 expected;
    } cases[] = {
        {"1000", 1000},  {"5000000000", 5000000000}, {"", fallback},
        {"0", fallback}, {"-5", fallback},           {"many", fallback},
    };
    for (const auto& c : cases) {
        Set("CONNECTION", "MAXBYTES", c.maxBytes);
        EXPECT_TRUE(engine->EngineInit());
        for (int i = 0; i <= 2; ++i) {
            EXPECT_EQ(engine->Inet(i).MaxBodySize(), c.expected) << c.maxBytes << " " << i;
        }
    }
}

TEST_F(EngineTest, ABodyPastTheLargestSizeIsHeldAsAnErrorWithoutItsBytes) {
    Set("CONNECTION", "MAXBYTES", "1000");
    Load();
    engine->EngineInit();
    ASSERT_EQ(engine->RequestURL(Bytes(5000)), 1);
    ASSERT_EQ(Collect(), 1);
    EXPECT_TRUE(engine->TGhead.startsWith("ERR:63\r\n")) << engine->TGhead.toStdString();
    EXPECT_FALSE(engine->TGdata.Exists());

    // The limit itself is still allowed: with 1000 set, a body of exactly 1000 bytes arrives
    // whole, in the slot that held the error before.
    ASSERT_EQ(engine->RequestURL(Bytes(1000)), 1);
    ASSERT_EQ(Collect(), 1);
    EXPECT_EQ(engine->TGdata.ReadAll(), Body(1000));
}
