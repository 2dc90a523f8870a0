/*
 * Gathers one tally from two sides: the scan's signals add the pages, and Count adds the finished
 * transfers. When a pass ends with the dispatcher idle, the tally is handed out through Ended and
 * a fresh one begins. The free functions turn such a tally into the summary line and the tray
 * message.
 */
#include "mainwindow/PassSummary.h"

#include "crawl/PageScan.h"
#include "crawl/RunControl.h"

#include <utility>

namespace mainwindow {

namespace {

// Page names may hold blanks and commas; each goes in its own brackets.
QString Bracketed(const QStringList& names) {
    // An empty list gives an empty text, so in the summary line a count of 0 stands alone.
    QString text;
    for (const QString& name : names) {
        text += QStringLiteral("「") + name + QStringLiteral("」");
    }
    return text;
}

// Each page that could not be loaded, with its reason in brackets behind it.
QString NotLoaded(const PassTally& tally) {
    QString text;
    for (qsizetype i = 0; i < tally.pagesNotLoaded.size(); ++i) {
        text += Bracketed({tally.pagesNotLoaded[i]});
        // The two lists are matched by index; value() gives an empty string past the end, and then
        // the name stands without a reason.
        const QString reason = tally.notLoadedReasons.value(i);
        if (!reason.isEmpty()) {
            text += QStringLiteral("（") + reason + QStringLiteral("）");
        }
    }
    return text;
}

}  // namespace

PassSummary::PassSummary(crawl::PageScan& scan, crawl::RunControl& control,
                         const dispatch::Dispatcher& dispatcher, QObject* parent)
    : QObject(parent), dispatcher_(dispatcher) {
    connect(&scan, &crawl::PageScan::Scanned, this,
            [this](const QString& name, bool loaded, const QString& failure) {
                ++tally_.pagesScanned;
                if (!loaded) {
                    tally_.pagesNotLoaded.append(name);
                    tally_.notLoadedReasons.append(failure);
                }
            });
    connect(&scan, &crawl::PageScan::FoundNothing, this,
            [this](const QString& name) { tally_.pagesWithNothing.append(name); });
    connect(&control, &crawl::RunControl::PassEnded, this, [this] {
        // Returning here keeps the tally and the set of names, so the next pass end that finds the
        // dispatcher idle tells both together.
        if (dispatcher_.Running()) {
            return;
        }
        savedFrom_.clear();
        // The tally is emptied before the slots run, so whatever they cause to be counted belongs
        // to the next pass.
        emit Ended(std::exchange(tally_, PassTally{}));
    });
}

void PassSummary::Count(dispatch::Outcome outcome, const QString& pageName) {
    switch (outcome) {
        case dispatch::Outcome::Saved:
            ++tally_.saved;
            // Files saved from pages A, B and A make saved 3 but list only A and B. A file without
            // a page name is counted and lists nothing.
            if (!pageName.isEmpty() && !savedFrom_.contains(pageName)) {
                savedFrom_.insert(pageName);
                tally_.savedFrom.append(pageName);
            }
            break;
        case dispatch::Outcome::GivenUp:
            ++tally_.givenUp;
            // A given-up transfer is a failed one too: one given up and one merely failed make
            // failed 2 and givenUp 1.
            [[fallthrough]];
        case dispatch::Outcome::Failed:
            ++tally_.failed;
            break;
    }
}

QString SummaryLine(const PassTally& tally, const QDateTime& at) {
    const auto count = [](qsizetype n) { return QString::number(n); };
    return at.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) + QStringLiteral(" ページ:") +
           count(tally.pagesScanned) + QStringLiteral(" 読み込めず:") +
           count(tally.pagesNotLoaded.size()) + NotLoaded(tally) + QStringLiteral(" 見つからず:") +
           count(tally.pagesWithNothing.size()) + Bracketed(tally.pagesWithNothing) +
           QStringLiteral(" 保存:") + count(tally.saved) + QStringLiteral(" 失敗:") +
           count(tally.failed) + QStringLiteral(" 断念:") + count(tally.givenUp);
}

QString SavedNotice(const PassTally& tally) {
    QString text = QStringLiteral("新しいファイルを") + QString::number(tally.saved) +
                   QStringLiteral("個保存しました");
    // Empty when no saved file came with a page name; the message is then its first line alone.
    if (!tally.savedFrom.isEmpty()) {
        text += '\n' + Bracketed(tally.savedFrom);
    }
    return text;
}

}  // namespace mainwindow
