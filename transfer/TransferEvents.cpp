#include <algorithm>

#include "platform/core/EventLoop.h"
#include "platform/core/Tick.h"
#include "platform/net/Inet.h"
#include "transfer/TransferEngine.h"

namespace transfer {

QString TransferEngine::ErrorText(int code, const QString& info) {
    return "ERR:" + QString::number(code) + "\r\n" + info;
}

void TransferEngine::Inet_StateChanged(int index, int state) {
    slots_.InetState[index] = qint16(state);
    rows_.SetState(index, state);
    switch (state) {
        case 3:
            OnConnecting(index);
            break;
        case 11:
            OnError(index);
            break;
        case 12:
            OnCompleted(index);
            break;
        default:
            break;
    }
}

void TransferEngine::OnConnecting(int index) {
    // A tick of 0 would read as "not timed".
    slots_.StartTick[index] = std::max<std::uint32_t>(ticks_(), 1);
    // Silence is measured from here: SilentTooLong moves this tick on whenever the byte count
    // changes, so with Tout at 30 a slot times out after more than 30500 ms without change.
    slots_.HeardTick[index] = slots_.StartTick[index];
    slots_.HeardBytes[index] = inets_[index]->BodyBytesReceived();
    slots_.ByteCount[index] = 0;
}

void TransferEngine::OnError(int index) {
    const platform::Inet& inet = *inets_[index];
    // An answer cut short (a body that could not be written, a field
    // refused) says which answer it was: its status line goes first.
    QString info = inet.ResponseInfo();
    if (const QString header = inet.GetHeader(); header.startsWith(QStringLiteral("HTTP/"))) {
        info = header.section(u'\n', 0, 0).trimmed() + ": " + info;
    }
    const QString errorText = ErrorText(inet.ResponseCode(), info);
    slots_.SlotHead[index] = errorText;
    CancelAndWait(index);
    RecordError(index, errorText);
}

// Also serves RequestURL when Execute throws, so a request that never started is collected like
// any other result, with an empty body and 0 ms.
void TransferEngine::RecordError(int index, const QString& errorText) {
    slots_.SlotHead[index] = errorText;
    slots_.SlotData[index] = {};
    slots_.StartTick[index] = 0;
    slots_.EndTick[index] = 0;
    slots_.ElapsedMs[index] = 0;
    rows_.Set(index, Column::AITLabel, QStringLiteral("エラー"), kFaultColour);
    rows_.SetColour(index, Column::ByteLabel, kHeldColour);
    rows_.SetColour(index, Column::URLLabel, kHeldColour);
    slots_.SlotStatus[index] = 2;
}

void TransferEngine::OnCompleted(int index) {
    platform::Inet& inet = *inets_[index];
    // The body is already whole in its part file; the slot holds that file.
    slots_.SlotData[index] = inet.TakeBody();
    slots_.ByteCount[index] = slots_.SlotData[index].Size();

    const std::uint32_t start = slots_.StartTick[index];
    slots_.EndTick[index] = ticks_();
    slots_.ElapsedMs[index] =
        start != 0 ? qint32(platform::TickDiff(slots_.EndTick[index], start)) : 0;
    slots_.StartTick[index] = 0;
    slots_.SlotHead[index] = inet.GetHeader();
    CancelAndWait(index);
    rows_.Set(index, Column::AITLabel, QStringLiteral("保持中"), kHeldColour);
    rows_.Set(index, Column::ByteLabel, QStringLiteral("Full"), kHeldColour);
    // Whole now, whether its size was announced or not.
    rows_.SetProgress(index, {slots_.ByteCount[index], slots_.ByteCount[index]});
    rows_.SetColour(index, Column::URLLabel, kHeldColour);
    slots_.SlotStatus[index] = 2;
}

void TransferEngine::CancelAndWait(int index) {
    platform::Inet& inet = *inets_[index];
    inet.Cancel();
    platform::WaitUntil([&inet] { return !inet.StillExecuting(); });
}

}  // namespace transfer
