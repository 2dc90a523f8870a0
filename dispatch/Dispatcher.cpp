#include "dispatch/Dispatcher.h"

#include "dispatch/ActivityLog.h"
#include "dispatch/LogRecords.h"
#include "dispatch/SavePath.h"
#include "platform/core/EventLoop.h"
#include "storage/SettingsFile.h"
#include "transfer/TransferEngine.h"

namespace dispatch {

namespace {

constexpr char kTab[] = "\t";
constexpr char kCrLf[] = "\r\n";
// A queue row this short cannot be an address; it is dropped, not taken.
constexpr int kShortestAddress = 5;
constexpr std::int32_t kMinuteCountLimit = 100000;
// A pass that did nothing waits this long at most for the next event.
constexpr std::uint32_t kIdleWaitMs = 10;

}  // namespace

Dispatcher::Dispatcher(transfer::TransferEngine& engine, const storage::SettingsFile& settings,
                       platform::RowList& entryList, platform::RowList& candidates,
                       const QString& timeOutText, std::int32_t& minuteCount, ActivityLog& log,
                       QString appFolder, Clock clock)
    : engine_(engine),
      settings_(settings),
      entryList_(entryList),
      candidates_(candidates),
      timeOutText_(timeOutText),
      minuteCount_(minuteCount),
      log_(log),
      appFolder_(std::move(appFolder)),
      clock_(std::move(clock)) {}

void Dispatcher::StartSW_Click() {
    if (running_) {
        return;
    }
    running_ = true;
    engine_.Tout = timeOutText_.trimmed().toInt();

    // Once the program is ending, no event runs any more: nothing placed
    // could report, so the run ends where it stands and the engine reset
    // below cancels what is on its way.
    while (!platform::ShuttingDown()) {
        bool didSomething = FillFreeSlots();
        platform::Yield();
        if (platform::ShuttingDown()) {
            break;
        }
        // Poll.
        const std::int32_t polled = engine_.GetRequestDATA();
        if (polled >= 1) {
            HandleFinished();
            didSomething = true;
        }
        // Every placed address has reported and nothing waits: the run is over.
        if (polled == -2 && held_.isEmpty() && entryList_.Count() == 0) {
            break;
        }
        if (!didSomething) {
            platform::WaitForNextEvent(kIdleWaitMs);
        }
    }

    engine_.EngineInit();
    // What the reset cancelled will not report: it is no longer on its way.
    held_.clear();
    placedTitles_.clear();
    candidates_.Clear();
    if (minuteCount_ > kMinuteCountLimit) {
        minuteCount_ = 0;
    }
    running_ = false;
}

bool Dispatcher::FillFreeSlots() {
    bool placed = false;
    while (!platform::ShuttingDown()) {
        // Rows too short to be an address are dropped so they cannot stall
        // the queue.
        while (held_.isEmpty() && entryList_.Count() > 0) {
            const QString first = entryList_.Text(1);
            const QString title = entryList_.Text(1, 2);
            entryList_.Remove(1);
            if (first.size() >= kShortestAddress) {
                held_ = first;
                heldTitle_ = title;
            }
        }
        if (held_.isEmpty()) {
            break;
        }
        // A request without a free slot would only cost its settings reads.
        if (!engine_.HasFreeSlot()) {
            break;
        }
        const QString address = held_.trimmed();
        if (engine_.RequestURL(address) < 1) {
            break;
        }
        placedTitles_[address].append(heldTitle_);
        held_.clear();
        placed = true;
    }
    return placed;
}

bool Dispatcher::OnItsWay(const QString& address) const {
    const QString trimmed = address.trimmed();
    return placedTitles_.contains(trimmed) || (!held_.isEmpty() && held_.trimmed() == trimmed) ||
           (!handling_.isEmpty() && handling_ == trimmed);
}

void Dispatcher::SetOwnFiles(const QStringList& fixed, std::function<QStringList()> changing) {
    fixedOwnFiles_ = OwnFiles(fixed);
    changingOwnFiles_ = std::move(changing);
    changingNamed_.clear();
    changingOwn_ = OwnFiles();
}

void Dispatcher::HandleFinished() {
    // Taken out of the record, so the part file of a body that is not saved
    // goes with this call rather than lingering until the next hand-over.
    const platform::BodyFile body = std::move(engine_.TGdata);
    const QString address = engine_.TGurl;
    const QString trimmed = address.trimmed();
    const QString header = engine_.TGhead;
    const QString title = TakeTitle(trimmed);
    // Still on its way while it is handled: a settings read below lets a
    // tick's scan run, which must not queue it beside its own retry.
    handling_ = trimmed;
    if (header.startsWith("ERR:")) {
        log_.Append(QStringLiteral("NG") + kTab + trimmed + kTab +
                    FailureReason(header, engine_.Tout));
        HandleFailure(address, title);
    } else {
        HandleSuccess(trimmed, engine_.TGref, header, title, body);
    }
    handling_.clear();
    log_.Append(FormatDuration(engine_.Ttime) + "(ms)" + kTab + address + kCrLf);
}

void Dispatcher::HandleSuccess(const QString& address, const QString& referer,
                               const QString& header, const QString& title,
                               const platform::BodyFile& body) {
    const QString status = header.mid(5, 7);
    if (!IsStatus200(header)) {
        log_.Append(QStringLiteral("ok") + kTab + address + kTab + "Size=" + status);
        Report(Outcome::Failed, address, title);
        return;
    }
    const QString path = SavePathOf(address, title, SavePathTemplate, appFolder_, clock_);
    // Asked before the record begins: it may read the settings, and so yield.
    const QStringList changing = changingOwnFiles_ ? changingOwnFiles_() : QStringList();
    if (changing != changingNamed_) {
        changingNamed_ = changing;
        changingOwn_ = OwnFiles(changing);
    }
    const auto isOwnFile = [this](const QString& candidate, OwnFiles::Saving saving) {
        return fixedOwnFiles_.Holds(candidate, saving) || changingOwn_.Holds(candidate, saving);
    };
    const SaveResult saved = SaveDownload(address, referer, body, path, isOwnFile, unmarkedSaves_);
    const QString failure =
        QStringLiteral("保存できませんでした: ") + saved.path + "（" + saved.error + "）";
    // Not retried: the same body would be refused again.
    if (saved.ownFile) {
        log_.Append(QStringLiteral("NG") + kTab + address + kTab + failure + kTab + "Out");
        Report(Outcome::GivenUp, address, title);
        return;
    }
    log_.Append(QStringLiteral("ok") + kTab + "ok" + kTab);
    if (!saved.saved) {
        log_.Append(failure + kTab);
    }
    Report(saved.saved ? Outcome::Saved : Outcome::Failed, address, title);
}

void Dispatcher::HandleFailure(const QString& address, const QString& title) {
    const QString trimmed = address.trimmed();
    bool matched = false;
    for (int row = tryList_.Count(); row >= 1; --row) {
        if (tryList_.Text(row) != address) {
            continue;
        }
        matched = true;
        const int count = tryList_.Text(row, 2).toInt();
        if (count > 0) {
            tryList_.SetText(row, 2, QString::number(count - 1));
            Queue(address, title);
            log_.Append(QStringLiteral("\tRetry:") + QString::number(count - 1) + kCrLf);
            Report(Outcome::Failed, trimmed, title);
        } else {
            // Given up; without its row a later scan starts it with fresh retries.
            tryList_.Remove(row);
            log_.Append(QStringLiteral("\tOut"));
            Report(Outcome::GivenUp, trimmed, title);
        }
    }
    if (!matched) {
        const int count = RetryCount(settings_.ReadIni("CONF", "RETRY", "2"));
        tryList_.Add({address, QString::number(count)});
        Queue(address, title);
        log_.Append(QStringLiteral("\tRetryに追加　残り:") + QString::number(count) + kCrLf);
        Report(Outcome::Failed, trimmed, title);
    }
}

void Dispatcher::Report(Outcome outcome, const QString& address, const QString& title) {
    if (report_) {
        report_(outcome, address, title);
    }
}

void Dispatcher::Queue(const QString& address, const QString& title) {
    entryList_.Add({address, title});
}

QString Dispatcher::TakeTitle(const QString& address) {
    const auto it = placedTitles_.find(address);
    if (it == placedTitles_.end() || it->isEmpty()) {
        return {};
    }
    const QString title = it->takeFirst();
    if (it->isEmpty()) {
        placedTitles_.erase(it);
    }
    return title;
}

}  // namespace dispatch
