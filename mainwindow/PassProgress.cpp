#include "mainwindow/PassProgress.h"

#include "crawl/PageScan.h"
#include "crawl/RunControl.h"

#include <algorithm>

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
    : QObject(parent), candidates_(scan.ListView1()), dispatcher_(dispatcher) {
    changed_.setSingleShot(true);
    changed_.setInterval(kIntervalMs);
    connect(&changed_, &QTimer::timeout, this, &PassProgress::Changed);
    connect(&control, &crawl::RunControl::PagesDue, this, [this](int count) {
        StartIfEnded();
        counts_.pagesDue += count;
        Touch();
    });
    const platform::RowList& queue = scan.EntryList();
    connect(&queue, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { Inserted(first, last); });
    connect(&queue, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { Removed(first, last); });
    connect(&scan, &crawl::PageScan::Scanned, this, [this] {
        StartIfEnded();
        ++counts_.pagesScanned;
        // The scan's candidates went into the queue as its last insertion.
        if (candidates_.Count() > 0) {
            counts_.filesQueued += insertedCount_;
        }
        insertedCount_ = 0;
        Touch();
    });
    connect(&control, &crawl::RunControl::PassEnded, this, [this] {
        if (!running_ || dispatcher_.Running()) {
            return;
        }
        running_ = false;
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
    if (!changed_.isActive()) {
        changed_.start();
    }
}

void PassProgress::Inserted(int first, int last) {
    insertedFirst_ = first;
    insertedCount_ = last - first + 1;
}

void PassProgress::Removed(int first, int last) {
    if (insertedCount_ == 0) {
        return;
    }
    const int end = insertedFirst_ + insertedCount_;  // past the inserted rows
    const int removedEnd = last + 1;
    const int overlap = std::max(0, std::min(end, removedEnd) - std::max(insertedFirst_, first));
    const int before = std::max(0, std::min(removedEnd, insertedFirst_) - first);
    insertedCount_ -= overlap;
    insertedFirst_ -= before;
}

}  // namespace mainwindow
