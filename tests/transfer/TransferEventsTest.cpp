/*
 * Drives the engine through whole transfers and checks what each one leaves in the slot arrays,
 * the status rows and the part folder. The path is the same throughout: RequestURL takes a slot
 * and returns its number, the slot reaches status 2 once its result is held, and a poll moves that
 * result into the TG fields and frees the slot. GetRequestDATA returns the slot it handed over, -1
 * while transfers are still under way and -2 when no slot is in use. The record keeps its part
 * file until a later poll clears it, so the part file checks depend on the order of these calls.
 */
#include <QFileInfo>
#include <QTimer>
#include <map>

#include "EngineFixture.h"

using transfer::kBlack;
using transfer::kFaultColour;
using transfer::kHeldColour;
using transfer::kInUseColour;
using transfer::SockText;
using transfer::StatusLabel;

// A completed body is held whole in its part file, and the byte label goes
// straight to "Full": nothing is read out piece by piece any more.
TEST_F(EngineTest, TheSlotHoldsTheWholeBodyInItsPartFileAndTheRecordTakesItOver) {
    Load();
    // The same engine runs all four sizes, and getting slot 1 each time shows that the handover
    // before it freed the slot. The empty body takes the same path as the others and has a part
    // file too.
    for (const int size : {3000, 0, 1025, 300000}) {
        const QString address = Bytes(size);
        std::vector<StatusLabel> byteLabels;
        {
            const QObject recording;
            Record(1, Column::ByteLabel, byteLabels, recording);
            ASSERT_EQ(engine->RequestURL(address), 1);
            ASSERT_TRUE(WaitForStatus(1, 2));
        }
        // The exact match also rules out a running count between the two labels: polls show those,
        // and this pass has not polled yet.
        EXPECT_EQ(byteLabels,
                  (std::vector<StatusLabel>{{"? byte", kInUseColour}, {"Full", kHeldColour}}))
            << size;
        const auto& arrays = engine->Slots();
        EXPECT_EQ(arrays.SlotData[1].ReadAll(), Body(size)) << size;
        // absolutePath() leaves off the trailing slash that the part folder's path carries, so one
        // is added before comparing.
        EXPECT_EQ(QFileInfo(arrays.SlotData[1].Path()).absolutePath() + "/",
                  QFileInfo(PartFolder()).absoluteFilePath());
        EXPECT_TRUE(arrays.SlotHead[1].startsWith("HTTP/1.1 200 OK\r\n"));
        EXPECT_TRUE(arrays.SlotHead[1].endsWith("\r\n\r\n"));
        EXPECT_EQ(arrays.ByteCount[1], size);
        // A start tick of 0 means that no time is being taken, which must be so once the transfer
        // has ended.
        EXPECT_EQ(arrays.StartTick[1], 0u);
        EXPECT_EQ(Label(1, Column::AITLabel), (StatusLabel{"保持中", kHeldColour}));
        EXPECT_EQ(Label(1, Column::URLLabel), (StatusLabel{address, kHeldColour}));

        // Copied before the handover, because `arrays` is a live view of the slots and Collect()
        // changes them.
        const qint32 elapsed = arrays.ElapsedMs[1];
        ASSERT_EQ(Collect(), 1);
        EXPECT_EQ(engine->TGdata.ReadAll(), Body(size));
        // Compared after the handover: the head is still in the slot then, while the part file has
        // moved to the record.
        EXPECT_EQ(engine->TGhead, arrays.SlotHead[1]);
        EXPECT_EQ(engine->TGurl, address);
        EXPECT_EQ(engine->Ttime, elapsed);
        EXPECT_EQ(Label(1, Column::StateLabel), (StatusLabel{"Sock01:(NONE)", kBlack}));
        EXPECT_EQ(Label(1, Column::AITLabel), (StatusLabel{"待機中", kBlack}));
        EXPECT_EQ(Label(1, Column::ByteLabel), (StatusLabel{"0 byte", kBlack}));
        EXPECT_EQ(Label(1, Column::URLLabel), (StatusLabel{"(NONE)", kBlack}));
        // The record took the file over; once it lets go, the file is gone.
        EXPECT_FALSE(arrays.SlotData[1].Exists());
        EXPECT_EQ(PartFiles().size(), 1);
        // This poll finds no slot in use and clears the record, which is what deletes the last
        // part file.
        EXPECT_EQ(engine->GetRequestDATA(), -2);
        EXPECT_EQ(PartFiles(), QStringList());
    }
}

// While a body comes in, every poll that finds nothing to hand over shows the
// bytes received so far.
TEST_F(EngineTest, TheByteLabelCountsTheBytesReceivedWhileTheTransferRuns) {
    Load();
    std::vector<StatusLabel> byteLabels;
    // Declared after the vector, so it is destroyed first and the vector outlives it.
    const QObject recording;
    Record(1, Column::ByteLabel, byteLabels, recording);
    ASSERT_EQ(engine->RequestURL(server.Url("/trickle/8")), 1);
    ASSERT_EQ(Collect(), 1);
    EXPECT_EQ(engine->TGdata.ReadAll(), Body(8 * kPiece));

    // The start text, at least one count, "Full" and the reset text make four.
    ASSERT_GE(byteLabels.size(), 4u);
    EXPECT_EQ(byteLabels.front(), (StatusLabel{"? byte", kInUseColour}));
    EXPECT_EQ(byteLabels[byteLabels.size() - 2], (StatusLabel{"Full", kHeldColour}));
    EXPECT_EQ(byteLabels.back(), (StatusLabel{"0 byte", kBlack}));  // handed over
    qint64 previous = 0;
    // Skips the start text in front and the last two entries, "Full" and the reset, leaving just
    // the counts.
    for (std::size_t i = 1; i + 2 < byteLabels.size(); ++i) {
        const QString& text = byteLabels[i].text;
        ASSERT_TRUE(text.endsWith(" byte")) << text.toStdString();
        // Cuts off the five characters of " byte", so "4000 byte" gives 4000.
        const qint64 count = text.chopped(5).toLongLong();
        // Strictly greater, so a poll that finds no new bytes must not announce the same count
        // again.
        EXPECT_GT(count, previous) << text.toStdString();
        EXPECT_LE(count, 8 * kPiece);
        EXPECT_EQ(byteLabels[i].colour, kInUseColour);
        previous = count;
    }
}

// A body whose size was announced shows that size and its share received
// beside the byte label, whose text stays the count; one sent in chunks shows
// neither until it is whole, and a handed-over slot shows none again.
TEST_F(EngineTest, ARowShowsTheAnnouncedSizeAndTheShareReceivedSoFar) {
    Load();
    // Both bodies stop after 4 of their 10 pieces, which keeps the rows at a known point while
    // they are checked.
    ASSERT_EQ(engine->RequestURL(server.Url("/trickle/10?stall=4")), 1);
    ASSERT_EQ(engine->RequestURL(server.Url("/trickle/10?stall=4&chunked=1")), 2);
    const auto polledTo = [&](int row, qint64 received) {
        return platform::WaitUntil(
            [&] {
                // The poll itself brings the row up to date, so it belongs inside the wait. Its
                // result can be ignored, since a stalled transfer has nothing to hand over.
                engine->GetRequestDATA();
                return engine->Rows().Progress(row).received == received;
            },
            20000);
    };
    ASSERT_TRUE(polledTo(1, 4 * kPiece));
    ASSERT_TRUE(polledTo(2, 4 * kPiece));

    const transfer::SlotProgress announced = engine->Rows().Progress(1);
    // A piece is 1000 bytes: 4000 of 10000 received gives 40 percent.
    EXPECT_EQ(announced, (transfer::SlotProgress{4 * kPiece, 10 * kPiece}));
    EXPECT_EQ(transfer::PercentOf(announced), 40);
    EXPECT_EQ(transfer::SizeText(announced), "／10000 byte");
    EXPECT_EQ(Label(1, Column::ByteLabel), (StatusLabel{"4000 byte", kInUseColour}));

    const transfer::SlotProgress chunked = engine->Rows().Progress(2);
    // Without an announced size the total stays -1, so there is no percentage and no size text,
    // but the count is still shown.
    EXPECT_EQ(chunked.total, -1);
    EXPECT_EQ(transfer::PercentOf(chunked), -1);
    EXPECT_EQ(transfer::SizeText(chunked), "");
    EXPECT_EQ(Label(2, Column::ByteLabel), (StatusLabel{"4000 byte", kInUseColour}));
    // Drops both stalled transfers, so the next request gets slot 1 again.
    engine->EngineInit();

    ASSERT_EQ(engine->RequestURL(server.Url("/trickle/3?chunked=1")), 1);
    ASSERT_TRUE(WaitForStatus(1, 2));
    // Once a chunked body is whole, its size is known from what came in, so the total becomes 3000
    // and the share 100.
    EXPECT_EQ(engine->Rows().Progress(1), (transfer::SlotProgress{3 * kPiece, 3 * kPiece}));
    EXPECT_EQ(transfer::PercentOf(engine->Rows().Progress(1)), 100);
    ASSERT_EQ(Collect(), 1);
    EXPECT_EQ(engine->TGdata.ReadAll(), Body(3 * kPiece));
    EXPECT_EQ(engine->Rows().Progress(1), transfer::SlotProgress{});
}

// The time of a transfer runs from its connecting to its end: a server that
// answers 300 ms after the request came gives about that, or more.
TEST_F(EngineTest, TheTimeOfATransferCoversTheServersDelay) {
    Load();
    ASSERT_EQ(engine->RequestURL(server.Url("/hold")), 1);
    // The 300 ms must start only when the server has the request, or part of them could pass
    // before the transfer connects.
    ASSERT_TRUE(WaitForHolds(1));
    QTimer::singleShot(300, Qt::PreciseTimer, [this] { released = true; });
    ASSERT_TRUE(WaitForStatus(1, 2));
    const qint32 elapsed = engine->Slots().ElapsedMs[1];
    // Leaves 10 ms of slack below the timer's 300. There is no upper bound, as a busy machine may
    // take longer.
    EXPECT_GE(elapsed, 290);
    ASSERT_EQ(Collect(), 1);
    EXPECT_EQ(engine->TGdata.ReadAll(), "late");
    EXPECT_EQ(engine->Ttime, elapsed);
}

// A refused connection ends in a held slot like a finished body does, so the caller collects
// errors through the same poll. The head carries the error and no part file exists.
TEST_F(EngineTest, AnErrorIsHeldWithCodeAndTextAndAnEmptyBody) {
    Load();
    const QString address = RefusedAddress();
    ASSERT_EQ(engine->RequestURL(address), 1);
    ASSERT_TRUE(WaitForStatus(1, 2));
    const platform::Inet& inet = engine->Inet(1);
    EXPECT_NE(inet.ResponseCode(), 0);
    EXPECT_FALSE(inet.ResponseInfo().isEmpty());
    // Built from the component's own code and text, which can differ between systems. A code of 7
    // would give "ERR:7", a line break and then the text.
    const QString expected =
        "ERR:" + QString::number(inet.ResponseCode()) + "\r\n" + inet.ResponseInfo();
    const auto& arrays = engine->Slots();
    EXPECT_EQ(arrays.SlotHead[1], expected);
    EXPECT_FALSE(arrays.SlotData[1].Exists());
    // A failed transfer reports no time, even though it ran for a while.
    EXPECT_EQ(arrays.ElapsedMs[1], 0);
    EXPECT_EQ(arrays.StartTick[1], 0u);
    EXPECT_EQ(arrays.InetState[1], 11);
    EXPECT_EQ(Label(1, Column::StateLabel).text, "Sock01:11");
    EXPECT_EQ(Label(1, Column::AITLabel), (StatusLabel{"エラー", kFaultColour}));
    // The text is still the one from the request; only the colour has changed to held.
    EXPECT_EQ(Label(1, Column::ByteLabel), (StatusLabel{"? byte", kHeldColour}));
    EXPECT_EQ(Label(1, Column::URLLabel), (StatusLabel{address, kHeldColour}));

    ASSERT_EQ(Collect(), 1);
    EXPECT_EQ(engine->TGhead, expected);
    EXPECT_FALSE(engine->TGdata.Exists());
    EXPECT_EQ(engine->Ttime, 0);
    EXPECT_EQ(engine->TGurl, address);
}

// Follows one transfer through all its states and checks that each goes to the state label at
// once, while the other three labels wait for the end.
TEST_F(EngineTest, EveryStateShowsInTheFirstLabelAndOnlyThere) {
    Load();
    // These requests stay unanswered and keep slots 1 to 11 taken, so the next address lands in
    // slot 12.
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
            // State 12 ends the transfer and changes the other labels as well, so it is left out
            // of this comparison.
            if (state != 12) {
                EXPECT_EQ(Label(12, Column::AITLabel), ait) << state;
                EXPECT_EQ(Label(12, Column::ByteLabel), bytes) << state;
                EXPECT_EQ(Label(12, Column::URLLabel), url) << state;
            }
        });
    ASSERT_TRUE(WaitForStatus(12, 2));
    // A transfer without an error goes from 8 straight to 12; 11 is the state a failed one ends
    // in.
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 12}));
    EXPECT_EQ(Label(12, Column::StateLabel).text, "Sock12:12");
    ASSERT_EQ(Collect(), 12);
    EXPECT_EQ(Label(12, Column::StateLabel).text, "Sock12:(NONE)");
}

// On the engine's own thread or on transfer threads, as the program runs
// it: sixteen bodies at once, none mixed with another, each handed over
// whole and its part file gone once it is let go.
TEST_F(EngineTest, SlotsHandOverWholeBodiesWithoutMixingThem) {
    for (const int threadCount : {0, 4}) {
        // Each pass loads a new engine, so its slots are numbered from 1 again.
        threadCount == 0 ? Load() : LoadOnThreads(threadCount);
        std::map<QString, QByteArray> expected;
        for (int seed = 0; seed < 16; ++seed) {
            // The seed gives every address its own body, so bytes that reached the wrong slot
            // would show.
            const QString address = server.Url("/bytes/600000?seed=" + std::to_string(seed));
            expected[address] = Body(600000, seed);
            ASSERT_EQ(engine->RequestURL(address), seed + 1);
        }
        // The order of finishing is open, so bodies are looked up by the record's address. Sixteen
        // different slot numbers prove that none was handed over twice.
        std::set<int> handedOver;
        for (int i = 0; i < 16; ++i) {
            handedOver.insert(Collect());
            EXPECT_EQ(engine->TGdata.ReadAll(), expected[engine->TGurl])
                << engine->TGurl.toStdString() << " on " << threadCount << " threads";
        }
        EXPECT_EQ(handedOver.size(), 16u);
        EXPECT_EQ(engine->GetRequestDATA(), -2);
        EXPECT_EQ(PartFiles(), QStringList());
    }
}

// EngineInit must stop running transfers before it returns: their part files are gone at once,
// with or without transfer threads, and slot 1 takes a new address straight away.
TEST_F(EngineTest, EngineInitDuringBodiesDropsTheirPartFilesAndTheSlotsWorkOn) {
    for (const int threadCount : {0, 4}) {
        threadCount == 0 ? Load() : LoadOnThreads(threadCount);
        for (int slot = 1; slot <= 4; ++slot) {
            ASSERT_EQ(engine->RequestURL(server.Url("/trickle/20?stall=2")), slot);
        }
        // Waits until all four bodies have begun to arrive, as otherwise there might be no part
        // files to drop.
        ASSERT_TRUE(platform::WaitUntil([&] { return PartFiles().size() == 4; }, 20000));
        EXPECT_TRUE(engine->EngineInit());
        EXPECT_EQ(Status(1), 0);
        EXPECT_EQ(PartFiles(), QStringList()) << threadCount << " threads";
        EXPECT_EQ(engine->GetRequestDATA(), -2);

        ASSERT_EQ(engine->RequestURL(Bytes(3000)), 1);
        ASSERT_EQ(Collect(), 1);
        EXPECT_EQ(engine->TGdata.ReadAll(), Body(3000));
    }
}
