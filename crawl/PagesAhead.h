#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>

#include "platform/browser/PageFetch.h"

namespace platform {
class WebBrowser;
}

namespace storage {
class SettingsFile;
}

namespace crawl {

// The pages of a pass fetched before their scans, several at once, so that
// the round trips to distant servers overlap while the pages are still
// scanned one at a time and in their order. A page is fetched ahead with the
// browser's settings of the moment and the address, referer and agent its
// settings name then; at the page's scan the browser takes the fetch only
// when the scan, reading its settings afresh, asks for the very same request
// (WebBrowser::Navigate2). So a page is never read as other settings than
// those of its scan would have it.
//
// At most [CONNECTION] PAGESAHEAD fetches run at once, fewer than
// [CONNECTION] PERHOST to one host (one place is left for the scan's own
// load), and the bodies fetched ahead hold kBudgetBytes together at most: a
// page that would take more is let go and loaded at its scan. A page whose
// scripts are run ([page] SCRIPT "1") is not fetched ahead.
class PagesAhead : public QObject {
    Q_OBJECT

  public:
    static constexpr qsizetype kBudgetBytes = 16 * 1024 * 1024;

    // `browser` fetches the pages and loads them at their scans; both
    // outlive this.
    PagesAhead(const storage::SettingsFile& settings, platform::WebBrowser& browser,
               QObject* parent = nullptr);
    ~PagesAhead() override;

    // The pages (their names) to be scanned next, in their order, behind
    // those planned already. Nothing is fetched until FetchMore.
    void Plan(const QStringList& pageNames);
    // Takes the first planned page named `pageName` out of the plan, at its
    // scan: its fetch when it was fetched ahead from `pageAddress`, else none.
    std::shared_ptr<platform::PageFetch> Take(const QString& pageName, const QString& pageAddress);
    // Takes the first planned page of each name out of the plan, with its
    // fetch: the pages that a pass planned and did not scan.
    void Unplan(const QStringList& pageNames);
    // Lets the whole plan go, and every fetch made for it.
    void Drop();
    // Starts fetching the planned pages next in line, as many as allowed.
    void FetchMore();

    int Planned() const { return int(plan_.size()); }
    int Fetching() const { return fetching_; }

  private:
    struct Entry {
        QString name;
        QString address;  // where it was fetched from
        QString host;
        std::shared_ptr<platform::PageFetch> fetch;
        bool notAhead = false;  // runs scripts, or has no address to load
        bool counted = false;   // its fetch runs and is counted in fetching_
        bool gone = false;      // out of the plan
    };

    void FillOnce();
    void StartFetch(const std::shared_ptr<Entry>& entry, const QString& headerText);
    void Uncount(Entry& entry);
    void Remove(const std::shared_ptr<Entry>& entry);

    const storage::SettingsFile& settings_;
    platform::WebBrowser& browser_;
    std::deque<std::shared_ptr<Entry>> plan_;
    platform::BodyBudget budget_{kBudgetBytes};
    int fetching_ = 0;
    QHash<QString, int> fetchingFromHost_;
    bool filling_ = false;
    bool fillAgain_ = false;
};

}  // namespace crawl
