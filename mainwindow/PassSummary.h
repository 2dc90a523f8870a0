#pragma once

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "dispatch/Dispatcher.h"

namespace crawl {
class PageScan;
class RunControl;
}  // namespace crawl

namespace mainwindow {

// What the scans and finished transfers of one pass came to.
struct PassTally {
    int pagesScanned = 0;
    QStringList pagesNotLoaded;  // by name, in the order they were scanned
    int saved = 0;
    QStringList savedFrom;  // the pages of the saved files, each once, first saved first
    int failed = 0;         // transfers that saved nothing, the given-up ones too
    int givenUp = 0;
    QStringList notLoadedReasons;  // why each of pagesNotLoaded was not, in its order
    QStringList pagesWithNothing;  // read, but no link to a file found in them
};

// Adds up the scans and the finished transfers, and tells the tally once the
// pass they belong to has ended with its dispatch run. A pass that ends while
// a dispatch run is still going on (a tick that came inside it) hands its
// tally on to the pass of that run, which tells it when it ends.
class PassSummary : public QObject {
    Q_OBJECT

  public:
    PassSummary(crawl::PageScan& scan, crawl::RunControl& control,
                const dispatch::Dispatcher& dispatcher, QObject* parent = nullptr);

    // One finished transfer of a page.
    void Count(dispatch::Outcome outcome, const QString& pageName);

  signals:
    void Ended(const mainwindow::PassTally& tally);

  private:
    const dispatch::Dispatcher& dispatcher_;
    PassTally tally_;
    QSet<QString> savedFrom_;  // tally_.savedFrom, to look a page up in
};

// The line that a run without windows writes at the end of a pass, e.g.
// "2026/12/25 10:30:00 ページ:3 読み込めず:1「News」（404 Not Found） 見つからず:1「Photos」
// 保存:3 失敗:1 断念:0".
QString SummaryLine(const PassTally& tally, const QDateTime& at);

// The tray message of a pass that saved files: how many, and from which pages.
QString SavedNotice(const PassTally& tally);

}  // namespace mainwindow
