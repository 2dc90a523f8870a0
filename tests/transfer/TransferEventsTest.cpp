#include <QTimer>
#include <map>

#include "EngineFixture.h"

using transfer::kBlack;
using transfer::kFaultColour;
using transfer::kHeldColour;
using transfer::kInUseColour;
using transfer::SockText;
using transfer::StatusLabel;

TEST_F(EngineTest, TheByteLabelCountsReadsOf1024AndTheBodyIsKeptWhole) {
    Load();
    const struct {
        int size;
        std::vector<QString> byteTexts;
    } cases[] = {
        {3000, {"? byte", "2048 byte", "3072 byte", "4096 byte", "Full"}},
        {0, {"? byte", "2048 byte", "Full"}},
        {1025, {"? byte", "2048 byte", "3072 byte", "Full"}},
    };
    for (const auto& c : cases) {
        // A fresh connection each time: the counter starts again at state 3.
        const QString address = server.Url("/bytes/" + std::to_string(c.size) + "?close=1");
        std::vector<StatusLabel> byteLabels;
        {
            const QObject recording;
            Record(1, Column::ByteLabel, byteLabels, recording);
            ASSERT_EQ(engine->RequestURL(address), 1);
            ASSERT_TRUE(WaitForStatus(1, 2));
        }

        std::vector<QString> texts;
        for (const StatusLabel& label : byteLabels) {
            texts.push_back(label.text);
            EXPECT_EQ(label.colour, label.text == "Full" ? kHeldColour : kInUseColour);
        }
        EXPECT_EQ(texts, c.byteTexts) << c.size;
        const auto& arrays = engine->Slots();
        EXPECT_EQ(arrays.SlotData[1], Body(c.size)) << c.size;
        EXPECT_TRUE(arrays.SlotHead[1].startsWith("HTTP/1.1 200 OK\r\n"));
        EXPECT_TRUE(arrays.SlotHead[1].endsWith("\r\n\r\n"));
        EXPECT_EQ(arrays.ByteCount[1], (int(c.byteTexts.size()) - 1) * 1024);
        EXPECT_EQ(arrays.StartTick[1], 0u);
        EXPECT_EQ(Label(1, Column::AITLabel), (StatusLabel{"保持中", kHeldColour}));
        EXPECT_EQ(Label(1, Column::URLLabel), (StatusLabel{address, kHeldColour}));

        const qint32 elapsed = arrays.ElapsedMs[1];
        ASSERT_EQ(Collect(), 1);
        EXPECT_EQ(engine->TGdata, Body(c.size));
        EXPECT_EQ(engine->TGhead, arrays.SlotHead[1]);
        EXPECT_EQ(engine->TGurl, address);
        EXPECT_EQ(engine->Ttime, elapsed);
        EXPECT_EQ(Label(1, Column::StateLabel), (StatusLabel{"Sock01:(NONE)", kBlack}));
        EXPECT_EQ(Label(1, Column::AITLabel), (StatusLabel{"待機中", kBlack}));
        EXPECT_EQ(Label(1, Column::ByteLabel), (StatusLabel{"0 byte", kBlack}));
        EXPECT_EQ(Label(1, Column::URLLabel), (StatusLabel{"(NONE)", kBlack}));
        // The slot keeps its record after the hand-over.
        EXPECT_EQ(arrays.SlotData[1], Body(c.size));
    }
}

// The time of a transfer runs from its connecting to its end: a server that
// answers 300 ms after the request came gives about that, or more.
TEST_F(EngineTest, TheTimeOfATransferCoversTheServersDelay) {
    Load();
    ASSERT_EQ(engine->RequestURL(server.Url("/hold")), 1);
    ASSERT_TRUE(WaitForHolds(1));
    QTimer::singleShot(300, Qt::PreciseTimer, [this] { released = true; });
    ASSERT_TRUE(WaitForStatus(1, 2));
    const qint32 elapsed = engine->Slots().ElapsedMs[1];
    EXPECT_GE(elapsed, 290);
    ASSERT_EQ(Collect(), 1);
    EXPECT_EQ(engine->TGdata, "late");
    EXPECT_EQ(engine->Ttime, elapsed);
}

TEST_F(EngineTest, AnErrorIsHeldWithCodeAndTextAndAnEmptyBody) {
    Load();
    const QString address = RefusedAddress();
    ASSERT_EQ(engine->RequestURL(address), 1);
    ASSERT_TRUE(WaitForStatus(1, 2));
    const platform::Inet& inet = engine->Inet(1);
    EXPECT_NE(inet.ResponseCode(), 0);
    EXPECT_FALSE(inet.ResponseInfo().isEmpty());
    const QString expected =
        "ERR:" + QString::number(inet.ResponseCode()) + "\r\n" + inet.ResponseInfo();
    const auto& arrays = engine->Slots();
    EXPECT_EQ(arrays.SlotHead[1], expected);
    EXPECT_TRUE(arrays.SlotData[1].isEmpty());
    EXPECT_EQ(arrays.ElapsedMs[1], 0);
    EXPECT_EQ(arrays.StartTick[1], 0u);
    EXPECT_EQ(arrays.InetState[1], 11);
    EXPECT_EQ(Label(1, Column::StateLabel).text, "Sock01:11");
    EXPECT_EQ(Label(1, Column::AITLabel), (StatusLabel{"エラー", kFaultColour}));
    EXPECT_EQ(Label(1, Column::ByteLabel), (StatusLabel{"? byte", kHeldColour}));
    EXPECT_EQ(Label(1, Column::URLLabel), (StatusLabel{address, kHeldColour}));

    ASSERT_EQ(Collect(), 1);
    EXPECT_EQ(engine->TGhead, expected);
    EXPECT_TRUE(engine->TGdata.isEmpty());
    EXPECT_EQ(engine->Ttime, 0);
    EXPECT_EQ(engine->TGurl, address);
}

TEST_F(EngineTest, EveryStateShowsInTheFirstLabelAndOnlyThere) {
    Load();
    for (int slot = 1; slot <= 11; ++slot) {
        ASSERT_EQ(engine->RequestURL(server.Url("/hold")), slot);
    }
    const QString address = Bytes(10);
    ASSERT_EQ(engine->RequestURL(address), 12);
    const StatusLabel ait = Label(12, Column::AITLabel);
    const StatusLabel bytes = Label(12, Column::ByteLabel);
    const StatusLabel url = Label(12, Column::URLLabel);
    std::vector<int> states;
    // Connected after the engine, so this sees the row as the engine left it.
    QObject::connect(
        &engine->Inet(12), &platform::Inet::StateChanged, engine.get(), [&](int index, int state) {
            EXPECT_EQ(index, 12);
            states.push_back(state);
            EXPECT_EQ(Label(12, Column::StateLabel).text, SockText(12, QString::number(state)));
            EXPECT_EQ(engine->Slots().InetState[12], state);
            if (state != 12) {
                EXPECT_EQ(Label(12, Column::AITLabel), ait) << state;
                EXPECT_EQ(Label(12, Column::ByteLabel), bytes) << state;
                EXPECT_EQ(Label(12, Column::URLLabel), url) << state;
            }
        });
    ASSERT_TRUE(WaitForStatus(12, 2));
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 12}));
    EXPECT_EQ(Label(12, Column::StateLabel).text, "Sock12:12");
    ASSERT_EQ(Collect(), 12);
    EXPECT_EQ(Label(12, Column::StateLabel).text, "Sock12:(NONE)");
}

TEST_F(EngineTest, SlotsReadTheirBodiesNestedInsideEachOtherWithoutMixingThem) {
    Load();
    std::map<QString, QByteArray> expected;
    for (int seed = 0; seed < 16; ++seed) {
        const QString address = server.Url("/bytes/40000?seed=" + std::to_string(seed));
        expected[address] = Body(40000, seed);
        ASSERT_EQ(engine->RequestURL(address), seed + 1);
    }
    std::set<int> handedOver;
    for (int i = 0; i < 16; ++i) {
        handedOver.insert(Collect());
        EXPECT_EQ(engine->TGdata, expected[engine->TGurl]) << engine->TGurl.toStdString();
    }
    EXPECT_EQ(handedOver.size(), 16u);
    EXPECT_EQ(engine->GetRequestDATA(), -2);
}

TEST_F(EngineTest, EngineInitInsideAReadingLoopEndsThatTransferForGood) {
    Set("CONNECTION", "NUM", "2");
    Load();
    std::vector<StatusLabel> byteLabels;
    auto resetting = std::make_unique<QObject>();
    Record(1, Column::ByteLabel, byteLabels, *resetting);
    bool reset = false;
    QObject::connect(
        &engine->Rows(), &transfer::StatusRows::LabelChanged, resetting.get(),
        [&](int row, Column column) {
            if (row == 1 && column == Column::ByteLabel && Label(1, column).text == "3072 byte") {
                // Runs in the reading loop's next yield, as a
                // timer tick or a click would.
                QTimer::singleShot(0, engine.get(), [&] {
                    EXPECT_EQ(Status(1), 1);
                    EXPECT_TRUE(engine->EngineInit());
                    reset = true;
                });
            }
        });
    ASSERT_EQ(engine->RequestURL(Bytes(20000)), 1);
    ASSERT_TRUE(platform::WaitUntil([&] { return reset; }, 20000));
    for (int i = 0; i < 10; ++i) {
        WaitForEvents();
    }
    EXPECT_EQ(byteLabels.back().text, "3072 byte");
    EXPECT_EQ(Status(1), 0);
    EXPECT_TRUE(engine->Slots().SlotData[1].isEmpty());
    EXPECT_TRUE(engine->Slots().SlotHead[1].isEmpty());
    EXPECT_EQ(engine->GetRequestDATA(), -2);

    resetting.reset();
    ASSERT_EQ(engine->RequestURL(Bytes(3000)), 1);
    ASSERT_EQ(Collect(), 1);
    EXPECT_EQ(engine->TGdata, Body(3000));
}
