#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Tick.h"
#include "platform/net/BodyFile.h"
#include "platform/net/HostGate.h"
#include "transfer/StatusRows.h"

namespace platform {
class CurlMulti;
class CurlThreads;
class Inet;
class RowList;
}  // namespace platform

namespace storage {
class SettingsFile;
}

namespace transfer {

// The transfer engine: a pool of transfer slots, each one transfer component,
// with one status row per slot. The dispatcher places addresses with
// RequestURL and collects results with GetRequestDATA; EngineInit resets
// every slot. Needs no window: PInetForm only shows Rows().
//
// Everything runs on the event loop's thread. The engine's methods yield
// (settings reads, each slot visit of a poll), so the event handler runs
// nested inside them; the handler itself never yields (a component stops at
// once when cancelled), so no slot changes under it.
class TransferEngine : public QObject {
    Q_OBJECT

  public:
    // One element per slot number 0 to SlotCount + 1: element 0 belongs to
    // the template component, the last one is never used.
    struct SlotArrays {
        std::vector<qint16> InetState;
        std::vector<qint16> SlotStatus;  // 0 free, 1 in use, 2 held
        std::vector<platform::BodyFile> SlotData;
        std::vector<QString> SlotHead;
        std::vector<QString> SlotReferer;      // the referer its request carried
        std::vector<std::uint32_t> StartTick;  // 0: not being timed
        std::vector<std::uint32_t> EndTick;
        std::vector<qint32> ElapsedMs;
        std::vector<qint64> ByteCount;  // body bytes received so far
        // The body bytes the component had received when the engine last saw
        // the count grow, and the tick of that look (or of connecting): the
        // time-out counts silence from there.
        std::vector<qint64> HeardBytes;
        std::vector<std::uint32_t> HeardTick;
    };

    // The millisecond tick count that times transfers.
    using TickSource = std::function<std::uint32_t()>;

    // Loads the engine: SlotCount from the settings ("CONNECTION" "NUM",
    // held to 1..16; not a whole number: 16) and one component per slot,
    // each writing its bodies into `partFolder`. `linkOrigins` is the link
    // origin list (address, page where found, page that led there) that gives
    // each address its referer.
    TransferEngine(const storage::SettingsFile& settings, platform::CurlMulti& multi,
                   const platform::RowList& linkOrigins, const QString& partFolder,
                   TickSource ticks = &platform::GetTickCount, QObject* parent = nullptr);
    // The same with the slots' transfers spread over the threads' multi
    // handles, slot by slot; the engine itself stays on its own thread.
    TransferEngine(const storage::SettingsFile& settings, const platform::CurlThreads& threads,
                   const platform::RowList& linkOrigins, const QString& partFolder,
                   TickSource ticks = &platform::GetTickCount, QObject* parent = nullptr);
    ~TransferEngine() override;

    const qint16 SlotCount;

    // Transfer time-out in seconds, written by the dispatcher: a transfer
    // that receives no body byte for this long plus half a second is ended,
    // however long it has been running.
    qint32 Tout = 60;
    // The transfer record, written only by GetRequestDATA. The body is its
    // part file, which goes when the record lets go of it unless it was
    // moved away.
    qint32 Ttime = 0;
    platform::BodyFile TGdata;
    QString TGhead;
    QString TGurl;
    QString TGref;  // the referer the request carried

    // Cancels every transfer, frees every slot with an empty record and gives
    // every component the current proxy, time-out, slowest rate
    // (storage::ReadConnectionSettings) and largest body size
    // ("CONNECTION" "MAXBYTES", bytes; not a whole number above 0: 64 GiB),
    // and the components together the most transfers to one host at once
    // ("CONNECTION" "PERHOST", 1 to 16; anything else: no limit). A transfer
    // past that limit waits in its slot, its time-out not yet running.
    // Always true.
    bool EngineInit();

    // Places `address` on the lowest free slot and starts its GET; the slot
    // number, or -1 when every slot is taken.
    qint32 RequestURL(const QString& address);
    // Whether RequestURL would find a free slot now.
    bool HasFreeSlot() const;

    // Hands one held result over into the transfer record and frees its slot
    // (the slot number); else shows the bytes received so far in the byte
    // labels, times out overdue transfers and answers -1 while some slot is
    // in use or held, -2 when all are free.
    qint32 GetRequestDATA();

    const StatusRows& Rows() const { return rows_; }
    const SlotArrays& Slots() const { return slots_; }
    qint32 NextPoll() const { return nextPoll_; }
    const platform::Inet& Inet(int index) const { return *inets_.at(index); }

  private:
    using MultiFor = std::function<platform::CurlMulti&(int index)>;
    TransferEngine(const storage::SettingsFile& settings, const MultiFor& multiFor,
                   const platform::RowList& linkOrigins, const QString& partFolder,
                   TickSource ticks, QObject* parent);

    void Inet_StateChanged(int index, int state);
    void OnConnecting(int index);
    void OnError(int index);
    void OnCompleted(int index);
    // "ERR:" + the code in decimal + CR LF + the text.
    static QString ErrorText(int code, const QString& info);
    // Records `errorText` as the slot's held result with an empty body.
    void RecordError(int index, const QString& errorText);
    // Cancels the slot's component and waits until it stops.
    void CancelAndWait(int index);
    void ResetSlot(int index);
    void Configure(platform::Inet& inet);
    QString RefererFor(const QString& address) const;
    void HandOver(int slot);
    // Also shows the slot's bytes received so far when they grew.
    bool SilentTooLong(int slot);
    void TimeOut(int slot);

    const storage::SettingsFile& settings_;
    const platform::RowList& linkOrigins_;
    TickSource ticks_;
    // Before the components, which give their places back as they go.
    platform::HostGate hostGate_;
    std::vector<std::unique_ptr<platform::Inet>> inets_;
    SlotArrays slots_;
    qint32 nextPoll_ = 1;
    StatusRows rows_;
};

}  // namespace transfer
