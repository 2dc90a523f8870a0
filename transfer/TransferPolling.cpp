#include "platform/core/EventLoop.h"
#include "platform/core/Tick.h"
#include "platform/net/Inet.h"
#include "transfer/TransferEngine.h"

namespace transfer {

qint32 TransferEngine::GetRequestDATA() {
    if (++nextPoll_ > SlotCount) {
        nextPoll_ = 1;
    }
    for (int visited = 0, slot = nextPoll_; visited < SlotCount; ++visited) {
        platform::Yield();
        if (!inets_[slot]->StillExecuting() && slots_.SlotStatus[slot] == 2) {
            HandOver(slot);
            return slot;
        }
        slot = slot % SlotCount + 1;
    }

    for (int slot = 1; slot <= SlotCount; ++slot) {
        platform::Yield();
        if (SilentTooLong(slot)) {
            TimeOut(slot);
        }
    }

    Ttime = 0;
    TGdata = {};
    TGhead.clear();

    bool busy = false;
    for (int slot = 1; slot <= SlotCount; ++slot) {
        platform::Yield();
        busy = busy || slots_.SlotStatus[slot] > 0;
    }
    return busy ? -1 : -2;
}

void TransferEngine::HandOver(int slot) {
    Ttime = slots_.ElapsedMs[slot];
    // Moved rather than shared, so the part file of a body that is not
    // saved goes as soon as the record lets go of it.
    TGdata = std::move(slots_.SlotData[slot]);
    TGhead = slots_.SlotHead[slot];
    TGurl = rows_.Label(slot, Column::URLLabel).text;
    TGref = slots_.SlotReferer[slot];
    rows_.SetText(slot, Column::StateLabel, SockText(slot, "(NONE)"));
    rows_.Set(slot, Column::AITLabel, QStringLiteral("待機中"), kBlack);
    rows_.Set(slot, Column::ByteLabel, QStringLiteral("0 byte"), kBlack);
    rows_.Set(slot, Column::URLLabel, QStringLiteral("(NONE)"), kBlack);
    rows_.SetProgress(slot, {});
    slots_.SlotStatus[slot] = 0;
}

bool TransferEngine::SilentTooLong(int slot) {
    if (slots_.StartTick[slot] == 0) {
        return false;
    }
    // Silence, not total time: a body that is still coming in moves the
    // deadline on, so a long download is never cut off while it receives.
    const std::uint32_t now = ticks_();
    const qint64 received = inets_[slot]->BodyBytesReceived();
    if (received != slots_.HeardBytes[slot]) {
        slots_.HeardBytes[slot] = received;
        slots_.HeardTick[slot] = now;
        slots_.ByteCount[slot] = received;
        rows_.SetText(slot, Column::ByteLabel, QString::number(received) + " byte");
        rows_.SetProgress(slot, {received, inets_[slot]->AnnouncedBodySize()});
        return false;
    }
    return qint64(platform::TickDiff(now, slots_.HeardTick[slot])) > qint64(Tout) * 1000 + 500;
}

void TransferEngine::TimeOut(int slot) {
    CancelAndWait(slot);
    slots_.SlotHead[slot] = QStringLiteral("ERR:TimeOut");
    slots_.SlotStatus[slot] = 2;
    rows_.Set(slot, Column::AITLabel, QStringLiteral("TimeOut"), kFaultColour);
    rows_.SetColour(slot, Column::ByteLabel, kBlack);
    rows_.SetColour(slot, Column::URLLabel, kHeldColour);
    slots_.SlotData[slot] = {};
    slots_.StartTick[slot] = 0;
    slots_.EndTick[slot] = 0;
    slots_.ElapsedMs[slot] = 0;
}

}  // namespace transfer
