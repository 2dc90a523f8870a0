/*
 * Builds the slots with their network components and brings them back to idle. Two constructors
 * turn their source of CurlMulti objects into a function of the slot index, and the third uses it
 * to make one Inet per index. EngineInit then configures, stops and clears them one after another.
 * The slot count is fixed at construction, while the other settings are read again at each
 * EngineInit.
 */
#include "transfer/TransferEngine.h"

#include <algorithm>

#include "platform/core/EventLoop.h"
#include "platform/net/CurlThreads.h"
#include "platform/net/Inet.h"
#include "storage/ConnectionSettings.h"
#include "storage/SettingsFile.h"

namespace transfer {

namespace {

// The status window has a row for slots 1 to 16 only, and no slot at all
// would download nothing without a word.
qint16 SlotCountFrom(const QString& num) {
    bool ok = false;
    const qlonglong count = num.toLongLong(&ok);
    // Clamped before it is narrowed: 0 gives 1 and 70000 gives 16, where narrowing first would
    // turn 70000 into 4464. Text that is no number gives 16.
    return ok ? qint16(std::clamp<qlonglong>(count, 1, StatusRows::kRowCount))
              : qint16(StatusRows::kRowCount);
}

// A whole number of bytes above 0; anything else gives the generous default.
qint64 MaxBodySizeFrom(const QString& maxBytes) {
    bool ok = false;
    const qint64 bytes = maxBytes.toLongLong(&ok);
    return ok && bytes > 0 ? bytes : platform::Inet::kDefaultMaxBodySize;
}

// At most this many transfers to one host at once: a whole number from 1 to
// the slot rows; anything else sets no limit beyond the slot count.
int PerHostLimitFrom(const QString& perHost) {
    bool ok = false;
    const int limit = perHost.toInt(&ok);
    // Values out of range are not clamped but mean no limit: both 0 and 17 give 0.
    return ok && limit >= 1 && limit <= StatusRows::kRowCount ? limit : 0;
}

template <typename T>
void Size(std::vector<T>& array, int count) {
    array.assign(std::size_t(count), T());
}

}  // namespace

TransferEngine::TransferEngine(const storage::SettingsFile& settings, platform::CurlMulti& multi,
                               const platform::RowList& linkOrigins, const QString& partFolder,
                               TickSource ticks, QObject* parent)
    : TransferEngine(
          settings, [&multi](int) -> platform::CurlMulti& { return multi; }, linkOrigins,
          partFolder, std::move(ticks), parent) {}

TransferEngine::TransferEngine(const storage::SettingsFile& settings,
                               const platform::CurlThreads& threads,
                               const platform::RowList& linkOrigins, const QString& partFolder,
                               TickSource ticks, QObject* parent)
    : TransferEngine(
          settings, [&threads](int index) -> platform::CurlMulti& { return threads.Multi(index); },
          linkOrigins, partFolder, std::move(ticks), parent) {}

TransferEngine::TransferEngine(const storage::SettingsFile& settings, const MultiFor& multiFor,
                               const platform::RowList& linkOrigins, const QString& partFolder,
                               TickSource ticks, QObject* parent)
    : QObject(parent),
      SlotCount(SlotCountFrom(settings.ReadIni("CONNECTION", "NUM", "16"))),
      settings_(settings),
      linkOrigins_(linkOrigins),
      ticks_(std::move(ticks)) {
    // With 16 slots this makes 18 elements, indexes 0 to 17, while components exist for 0 to 16.
    const int elements = SlotCount + 2;
    Size(slots_.InetState, elements);
    Size(slots_.SlotStatus, elements);
    Size(slots_.SlotData, elements);
    Size(slots_.SlotHead, elements);
    Size(slots_.SlotReferer, elements);
    Size(slots_.StartTick, elements);
    Size(slots_.EndTick, elements);
    Size(slots_.ElapsedMs, elements);
    Size(slots_.ByteCount, elements);
    Size(slots_.HeardBytes, elements);
    Size(slots_.HeardTick, elements);
    // Element 0 is the template: configured and reset with the slots, it
    // never carries a transfer.
    for (int index = 0; index <= SlotCount; ++index) {
        // Added in index order, so that inets_[n] is the component that reports as n.
        auto& inet = inets_.emplace_back(
            std::make_unique<platform::Inet>(multiFor(index), index, partFolder));
        // All components share one gate, so the limit per host counts across the slots.
        inet->SetHostGate(&hostGate_);
        connect(inet.get(), &platform::Inet::StateChanged, this,
                &TransferEngine::Inet_StateChanged);
    }
}

// Defined here, where Inet is a complete type, as deleting it through unique_ptr requires.
TransferEngine::~TransferEngine() = default;

bool TransferEngine::EngineInit() {
    // A poll moves on before it looks, so the first one after this starts at slot 2, or at slot 1
    // if that is the only one.
    nextPoll_ = 1;
    for (int index = 0; index <= SlotCount; ++index) {
        platform::Yield();
        platform::Inet& inet = *inets_[index];
        Configure(inet);
        inet.Cancel();
        // The slot may be cleared only after its component has stopped; until then a state report
        // could still write into the arrays.
        platform::WaitUntil([&inet] { return !inet.StillExecuting(); });
        ResetSlot(index);
    }
    // Set after the loop, when the old transfers have ended. A changed PERHOST takes effect here
    // and not before.
    hostGate_.SetLimit(PerHostLimitFrom(settings_.ReadIni("CONNECTION", "PERHOST", "")));
    return true;
}

void TransferEngine::Configure(platform::Inet& inet) {
    const storage::ConnectionSettings connection = storage::ReadConnectionSettings(settings_);
    // Both branches set the access type, because a component keeps the one from an earlier
    // EngineInit and would go on using a proxy since removed.
    if (!connection.proxy.isEmpty()) {
        inet.SetAccessType(platform::Inet::kNamedProxy);
        inet.SetProxy(connection.proxy);
    } else {
        inet.SetAccessType(platform::Inet::kDefaultAccess);
    }
    inet.SetLowSpeedLimit({connection.minRate, connection.minRateSeconds});
    inet.SetExtraCaFile(connection.caFile);
    // The component gets the value Tout has now; a later change reaches it only through another
    // EngineInit.
    inet.SetRequestTimeout(Tout);
    inet.SetMaxBodySize(MaxBodySizeFrom(settings_.ReadIni("CONNECTION", "MAXBYTES", "")));
}

void TransferEngine::ResetSlot(int index) {
    slots_.InetState[index] = 0;
    slots_.SlotStatus[index] = 0;
    // Zero marks the slot as not being timed, so the time-out check has nothing to measure.
    slots_.StartTick[index] = 0;
    slots_.EndTick[index] = 0;
    slots_.ElapsedMs[index] = 0;
    // Letting go of the data also removes the part file of a body that was cut short.
    slots_.SlotData[index] = {};
    slots_.SlotHead[index].clear();
    slots_.SlotReferer[index].clear();
}

}  // namespace transfer
