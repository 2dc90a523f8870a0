/*
 * Turns the signals of the scan and the run control, and the outcomes passed to Count, into
 * running counts. A due or scanned page opens a pass if none is open, which zeroes the counts.
 * Changes go through Touch, so one timeout announces many of them together.
 */
#include "mainwindow/PassProgress.h"

#include "crawl/PageScan.h"
#include "crawl/RunControl.h"

namespace mainwindow {

QString ProgressText(const PassCounts& counts) {
    return QStringLiteral("ページ %1/%2　保存 %3/%4")
        .arg(counts.pagesScanned)
        .arg(counts.pagesDue)
        .arg(counts.filesSaved)
        .arg(counts.filesQueued);
}

PassProgress::PassProgress(crawl::PageScan& scan, crawl::RunControl& control,
                           const dispatch::Dispatcher& dispatcher, QObject* parent)
    : QObject(parent), dispatcher_(dispatcher) {
    changed_.setSingleShot(true);
    changed_.setInterval(kIntervalMs);
    connect(&changed_, &QTimer::timeout, this, &PassProgress::Changed);
    connect(&control, &crawl::RunControl::PagesDue, this, [this](int count) {
        StartIfEnded();
        counts_.pagesDue += count;
        Touch();
    });
    connect(&scan, &crawl::PageScan::Scanned, this, [this, &scan] {
        StartIfEnded();
        ++counts_.pagesScanned;
        counts_.filesQueued += scan.QueuedByLastScan();
        Touch();
    });
    connect(&control, &crawl::RunControl::PassEnded, this, [this] {
        // While a dispatch run is going on the pass stays open, until a later PassEnded finds the
        // dispatcher idle.
        if (!running_ || dispatcher_.Running()) {
            return;
        }
        running_ = false;
        // A timeout still pending would emit Changed again after Ended.
        changed_.stop();
        emit Changed();
        emit Ended();
    });
}

void PassProgress::Count(dispatch::Outcome outcome) {
    if (outcome == dispatch::Outcome::Saved) {
        ++counts_.filesSaved;
        Touch();
    }
}

void PassProgress::StartIfEnded() {
    if (running_) {
        return;
    }
    running_ = true;
    counts_ = {};
    emit Started();
}

void PassProgress::Touch() {
    // Restarting an active timer would put Changed off for as long as files keep finishing within
    // the interval.
    if (!changed_.isActive()) {
        changed_.start();
    }
}

}  // namespace mainwindow
