#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "dispatch/OwnFiles.h"
#include "dispatch/SavePath.h"
#include "platform/core/RowList.h"
#include "platform/net/BodyFile.h"

namespace storage {
class SettingsFile;
}
namespace transfer {
class TransferEngine;
}

namespace dispatch {

class ActivityLog;

// What became of one finished transfer.
enum class Outcome {
    Saved,    // its file was saved
    Failed,   // nothing saved: an error, a time-out, a status other than 200 or a failed save
    GivenUp,  // failed once more than its retries allow, and no longer queued
};

// Empties the download queue through the transfer engine: places queued
// addresses on free slots, collects finished transfers, saves every body that
// came with status 200, queues failed addresses again through the retry list
// and writes one record per finished transfer into the activity log.
class Dispatcher {
  public:
    using Clock = dispatch::Clock;

    // `entryList` rows: address, name of the page it came from. `candidates`
    // is the candidate list, cleared at the end of a run. `timeOutText` holds
    // the transfer time-out of the page scanned last, in seconds.
    // `minuteCount` is the schedule's counter, set back past 100000.
    Dispatcher(transfer::TransferEngine& engine, const storage::SettingsFile& settings,
               platform::RowList& entryList, platform::RowList& candidates,
               const QString& timeOutText, std::int32_t& minuteCount, ActivityLog& log,
               QString appFolder, Clock clock = &QDateTime::currentDateTime);

    // Where files are saved (read from the settings at start-up).
    QString SavePathTemplate = QStringLiteral("%App%\\%Month%_%Day%");

    // One run: returns when the queue is empty and every placed address has
    // reported, or as soon as the program is ending (the rows still queued
    // are then left as they are). A call while a run is in progress returns
    // at once; the running run takes what was queued meanwhile.
    void StartSW_Click();

    bool Running() const { return running_; }

    // Whether `address` (blanks around it aside) was taken from the queue
    // and has not reported yet: held for a free slot, placed on one, or its
    // report being handled.
    bool OnItsWay(const QString& address) const;

    // Told of every finished transfer while it is handled, with its address
    // (blanks around it removed) and the name of the page it came from; what
    // it appends to the log goes into that transfer's record, before its time.
    using OutcomeReport =
        std::function<void(Outcome, const QString& address, const QString& pageName)>;
    void SetOutcomeReport(OutcomeReport report) { report_ = std::move(report); }

    // The program's own files, which no download may take the place of (see
    // dispatch::OwnFiles): `fixed`, and those `changing` names, asked for at
    // every save so that it can read the settings. A save there is refused
    // and given up: "NG", the address, the failed-save text with its
    // reason, then "Out".
    void SetOwnFiles(const QStringList& fixed, std::function<QStringList()> changing);

    // Addresses that failed since the program started, with the number of
    // retries still allowed.
    platform::RowList& TryList() { return tryList_; }

  private:
    // Takes queued addresses and places them until no slot is free, so that
    // no slot sits idle until the next pass; an address that found no free
    // slot stays `held` (and no further row is taken) until one frees.
    // Whether any was placed.
    bool FillFreeSlots();
    void HandleFinished();
    void HandleSuccess(const QString& address, const QString& referer, const QString& header,
                       const QString& title, const platform::BodyFile& body);
    void HandleFailure(const QString& address, const QString& title);
    void Report(Outcome outcome, const QString& address, const QString& title);
    void Queue(const QString& address, const QString& title);
    QString TakeTitle(const QString& address);

    transfer::TransferEngine& engine_;
    const storage::SettingsFile& settings_;
    platform::RowList& entryList_;
    platform::RowList& candidates_;
    const QString& timeOutText_;
    std::int32_t& minuteCount_;
    ActivityLog& log_;
    QString appFolder_;
    Clock clock_;
    platform::RowList tryList_{{QStringLiteral("URL"), QStringLiteral("残り")}};
    // The address taken from the queue that waits for a free slot, and its page.
    QString held_;
    QString heldTitle_;
    // The finished address whose report is being handled.
    QString handling_;
    // Page names of placed addresses, first placed first, until they report.
    QHash<QString, QStringList> placedTitles_;
    OutcomeReport report_;
    OwnFiles fixedOwnFiles_;
    std::function<QStringList()> changingOwnFiles_;
    // The files `changingOwnFiles_` named last, resolved.
    QStringList changingNamed_;
    OwnFiles changingOwn_;
    UnmarkedSaves unmarkedSaves_;
    bool running_ = false;
};

}  // namespace dispatch
