#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include "dispatch/Dispatcher.h"

namespace crawl {
class PageScan;
class RunControl;
}  // namespace crawl

namespace mainwindow {

// How far the pass under way has come.
struct PassCounts {
    int pagesDue = 0;
    int pagesScanned = 0;
    int filesQueued = 0;  // rows the pass's scans put in the download queue
    int filesSaved = 0;
    bool operator==(const PassCounts&) const = default;
};

// "ページ 3/10　保存 120/480": pages scanned of those due, files saved of
// those queued.
QString ProgressText(const PassCounts& counts);

// Counts the pass under way as its pages are scanned and its files saved,
// and tells the views at most once per `interval`, never per file: thousands
// of small files may finish in a second. A pass starts with its first due
// page and ends as PassSummary's does, with its dispatch run; the counts of
// an ended pass stay until the next one starts.
class PassProgress : public QObject {
    Q_OBJECT

  public:
    static constexpr int kIntervalMs = 250;

    PassProgress(crawl::PageScan& scan, crawl::RunControl& control,
                 const dispatch::Dispatcher& dispatcher, QObject* parent = nullptr);

    // One finished transfer.
    void Count(dispatch::Outcome outcome);

    const PassCounts& Counts() const { return counts_; }
    bool Running() const { return running_; }

  signals:
    void Started();
    void Changed();  // at most once per kIntervalMs, and once when the pass ends
    void Ended();

  private:
    void StartIfEnded();
    void Touch();
    const dispatch::Dispatcher& dispatcher_;
    PassCounts counts_;
    bool running_ = false;
    QTimer changed_;
};

}  // namespace mainwindow
