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

// The pages of a pass fetched before their scans, and the sub-pages of the
// page being scanned before the walk reaches them, several at once, so that
// the round trips to distant servers overlap while the pages are still
// scanned one at a time and in their order. A page is fetched ahead with the
// browser's settings of the moment and the address, referer and agent its
// settings name then; at the page's scan the browser takes the fetch only
// when the scan, reading its settings afresh, asks for the very same request
// (WebBrowser::Navigate2). So a page is never read as other settings than
// those of its scan would have it.
//
// A sub-page is fetched with the header text its page's scan loads it with,
// through the sub-page browser, and taken when the walk loads it with that
// same request.
//
// At most [CONNECTION] PAGESAHEAD fetches run at once, sub-pages first, fewer than
// [CONNECTION] PERHOST to one host (one place is left for the scan's own
// load), and the bodies fetched ahead hold kBudgetBytes together at most: a
// page that would take more is let go and loaded at its scan. A page whose
// scripts are run ([page] SCRIPT "1") is not fetched ahead.
class PagesAhead : public QObject {
    Q_OBJECT

  public:
    static constexpr qsizetype kBudgetBytes = 16 * 1024 * 1024;

    // `pages` fetches the pages and loads them at their scans, `subPages`
    // the sub-pages; all outlive this.
    PagesAhead(const storage::SettingsFile& settings, platform::WebBrowser& pages,
               platform::WebBrowser& subPages, QObject* parent = nullptr);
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

    // The sub-pages the walk of the page being scanned will load, in their
    // order, each with `headerText`, in place of those planned before.
    void PlanSubPages(const QStringList& addresses, const QString& headerText);
    // Takes the first planned sub-page at `address` out of the plan, with
    // those before it: its fetch when one was made.
    std::shared_ptr<platform::PageFetch> TakeSubPage(const QString& address);
    // Lets the sub-pages planned go, with their fetches.
    void DropSubPages();
    // Starts fetching the planned pages next in line, as many as allowed.
    void FetchMore();

    int Planned() const { return int(plan_.size() + subPlan_.size()); }
    int Fetching() const { return fetching_; }

  private:
    struct Entry {
        QString name;     // of a page; empty for a sub-page
        QString address;  // where it was fetched from
        QString host;
        QString headerText;  // of a sub-page
        std::shared_ptr<platform::PageFetch> fetch;
        bool notAhead = false;  // runs scripts, or has no address to load
        bool counted = false;   // its fetch runs and is counted in fetching_
        bool gone = false;      // out of the plan
    };

    using Queue = std::deque<std::shared_ptr<Entry>>;

    void FillOnce();
    // False once no more may start.
    bool MayStart(int most) const;
    void StartFetch(platform::WebBrowser& browser, const std::shared_ptr<Entry>& entry,
                    const QString& headerText);
    void Uncount(Entry& entry);
    void Remove(Queue& queue, const std::shared_ptr<Entry>& entry);

    const storage::SettingsFile& settings_;
    platform::WebBrowser& pages_;
    platform::WebBrowser& subPages_;
    Queue plan_;
    Queue subPlan_;
    platform::BodyBudget budget_{kBudgetBytes};
    int fetching_ = 0;
    int most_ = 1;  // PAGESAHEAD as read last
    QHash<QString, int> fetchingFromHost_;
    bool filling_ = false;
    bool fillAgain_ = false;
};

}  // namespace crawl
