#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "crawl/DownloadHistory.h"
#include "crawl/LinkExtraction.h"
#include "crawl/PageLayouts.h"
#include "crawl/PageLoader.h"
#include "crawl/PagesAhead.h"
#include "crawl/QueueFilters.h"
#include "crawl/ScanSettings.h"
#include "platform/core/RowList.h"
#include "platform/html/HtmlDocument.h"
#include "storage/SettingsFile.h"

namespace platform {
class CurlMulti;
class ScriptPages;
class UserDialogs;
}  // namespace platform

namespace crawl {

// The start page of a web search site: when WebBrowser1 completes it, an
// empty message box is shown.
inline constexpr char kSearchStartPage[] = "http://search.example/";

// The page scan: loads a registered page in WebBrowser1, lists its file links
// in the candidate list ListView1 and the link origin list ListView2 — as its
// LAYOUT says: the automatic way (anchors straight to files, or through one
// sub-page per file, loaded in WebBrowser2, when the page is a thumbnail
// gallery), the images it shows, or through the pages behind its thumbnails,
// loaded in WebBrowser2 — and appends the candidates that pass its filters to the download
// queue EntryList, each row holding the address and the page's name.
//
// At most one scan runs at a time, and a scan moves on from the event loop
// (each of its page loads ends there), never from the frame that started it.
// So when ScanPage is called again while a scan runs (a timer tick or a click
// inside some wait), the new call waits for its turn, and the events that its
// wait runs carry the running scan, and then its own, to their end. Only a
// call from inside one of the running scan's own steps (a settings read there
// lets events run) does not wait: that step could not go on until the call
// returned, so the page is queued and the running scan starts it when it ends.
class PageScan : public QObject {
    Q_OBJECT

  public:
    // `history` decides which links are new; it outlives the scan.
    PageScan(const storage::SettingsFile& settings, DownloadHistory& history,
             platform::CurlMulti& multi, platform::UserDialogs& dialogs, QObject* parent = nullptr);
    ~PageScan() override;

    // The program that loads the pages whose scripts are run ([page] SCRIPT
    // "1"), and their sub-pages; without it such pages fail to load.
    void SetScriptPages(platform::ScriptPages* scripts);

    // Scans the page `pageName` at `pageAddress` and returns when the scan
    // has ended (see above for a call from inside a scan). Once the program
    // is ending no scan starts and none is waited for.
    void ScanPage(const QString& pageName, const QString& pageAddress);

    // Adds the first anchor of the sub-page whose inner markup equals
    // `innerHTML` and whose target is new as a candidate found in the
    // sub-page; adds nothing when there is none. False when no anchor of the
    // sub-page has that markup at all.
    bool ExtractSubPage(const platform::HtmlDocument& subPage, const QString& innerHTML,
                        const QString& subPageAddress, const QString& pageAddress,
                        const QString& pageName);

    // The pages that will be scanned next, in their order: they are fetched
    // ahead while earlier pages are scanned (PagesAhead).
    void PlanPages(const QStringList& pageNames) { ahead_.Plan(pageNames); }
    // The pages planned that were not scanned: their fetches go.
    void UnplanPages(const QStringList& pageNames) { ahead_.Unplan(pageNames); }
    // Every page fetched ahead and not yet scanned goes, and the plan with it.
    void DropPagesAhead() { ahead_.Drop(); }

    // Each scan stores its page's name under its address ([address] URL);
    // they are written out together, here, at the latest a second after the
    // first of them and when the scan goes: a pass of many new pages would
    // otherwise rewrite the whole settings file once per page.
    void StorePageNames();
    const PagesAhead& Ahead() const { return ahead_; }

    bool IsNewLink(const QString& address) { return history_.IsNewLink(address); }

    // Candidate list ("URL", "Name"): the links of the page scanned last.
    platform::RowList& ListView1() { return listView1_; }
    // Link origin list: link address, page where found, page that led there;
    // one row per address, from the first time it was listed.
    platform::RowList& ListView2() { return listView2_; }
    // Download queue: address, name of the page it came from.
    platform::RowList& EntryList() { return entryList_; }
    const platform::RowList& ListView1() const { return listView1_; }
    const platform::RowList& ListView2() const { return listView2_; }
    const platform::RowList& EntryList() const { return entryList_; }
    // The rows the scan that ended last put in the download queue, past the
    // filters.
    int QueuedByLastScan() const { return queuedByLastScan_; }

    // The transfer time-out in seconds of the page scanned last, as text; the
    // dispatcher reads it through this reference.
    const QString& TimeOutText() const { return timeOutText_; }
    bool ScanBusy() const { return scanBusy_; }
    // True while one of the scan's own steps is on the stack (its settings
    // reads let events run, so a click or a tick can arrive inside one).
    bool InScanStep() const { return stepDepth_ > 0; }
    // Runs `work` at once when no scan step is on the stack; otherwise from
    // the event loop once the outermost step has returned. Work that waits
    // for scans must not run inside a step: the step, and with it every
    // scan, could not go on until that work returned.
    void AfterScanSteps(std::function<void()> work);
    QString CurrentReferer() const { return currentReferer_; }
    QString CurrentAgent() const { return currentAgent_; }
    bool Browser1Done() const { return loader1_.Done(); }
    bool Browser2Done() const { return loader2_.Done(); }

    // Asked at the end of every scan for each address it would queue: true
    // for one already on its way (taken from the queue and not yet
    // reported), which is not queued again.
    void SetOnItsWay(std::function<bool(const QString& address)> onItsWay) {
        onItsWay_ = std::move(onItsWay);
    }

    // Addresses containing one of these entries (4 characters or more) are
    // never queued.
    const QStringList& ExcludedDomains() const { return excludedDomains_; }
    QStringList& ExcludedDomains() { return excludedDomains_; }

    platform::WebBrowser& WebBrowser1() { return loader1_.Browser(); }
    platform::WebBrowser& WebBrowser2() { return loader2_.Browser(); }

  signals:
    // At the end of every scan: `loaded` is false when the page could not be
    // loaded (its load ran past the bound, ended in the error page, or the
    // server answered other than 2xx), and `failure` then says why.
    void Scanned(const QString& pageName, bool loaded, const QString& failure);
    // Something a scan could not do, for the activity log: what, and the
    // address it concerns.
    void Trouble(const QString& text, const QString& address);
    // Before `Scanned`: the page was read, but no link to a file was found
    // in it (the log has been told which other layout would find some).
    void FoundNothing(const QString& pageName);

  private:
    struct Request {
        QString pageName;
        QString pageAddress;
        bool ended = false;
        QString failure;  // why the page was not loaded; empty when it was
        PageLayout layout = PageLayout::Automatic;
        // Links to files found, whether new or not.
        int found = 0;
    };

    // Where the walk of a gallery's anchors stands while a sub-page loads.
    struct SubPageWalk {
        platform::HtmlDocument page;
        QString pageAddress;
        QString pageName;
        QStringList extensions;
        std::vector<GalleryStep> steps;
        std::size_t next = 0;
        // The anchor that led to the sub-page being loaded.
        QString innerHTML;
        QString subPageAddress;
        // The sub-pages told in a trouble record, each once a scan.
        QStringList told;
    };

    // Where the walk of the pages behind a page's thumbnails stands while
    // one of them loads.
    struct ThumbnailWalk {
        platform::HtmlDocument page;
        QString pageAddress;
        QString pageName;
        QStringList extensions;
        Thumbnails thumbnails;
        qsizetype next = 0;
        QString loading;  // the page being loaded
    };

    // Counts the scan's own steps on the stack while they run; the end of
    // the outermost one lets the work that waited for it go.
    class StepScope {
      public:
        explicit StepScope(PageScan& scan) : scan_(scan) { ++scan_.stepDepth_; }
        ~StepScope() {
            if (--scan_.stepDepth_ == 0 && !scan_.afterSteps_.empty()) {
                scan_.PostWorkAfterSteps();
            }
        }
        StepScope(const StepScope&) = delete;
        StepScope& operator=(const StepScope&) = delete;

      private:
        PageScan& scan_;
    };

    void PostWorkAfterSteps();
    void RunWorkAfterSteps();
    void StartNextScan();
    void PageLoaded(bool completed);
    void EndScan();

    void ExtractLinks(platform::HtmlDocument page, const QString& pageAddress,
                      const QString& pageName);
    // Offers the targets as found in the page; the page and the targets go
    // with the call.
    void ListLinks(platform::HtmlDocument page, QStringList targets, const QString& pageAddress,
                   const QString& pageName, const QStringList& extensions);
    // Loads a page that the scanned page leads to in WebBrowser2, with the
    // scanned page's header text and the load bound, through its fetch made
    // ahead when there is one.
    void LoadInBrowser2(QString address, PageLoader::Ended ended);
    void WalkSubPages();
    void SubPageLoaded(bool completed);
    void TellSubPageTrouble(const QString& text);
    void StartThumbnailWalk(platform::HtmlDocument page, const QString& pageAddress,
                            const QString& pageName, const QStringList& extensions);
    void WalkThumbnails();
    void ThumbnailPageLoaded(bool completed);
    // Tells the log and FoundNothing when the scan has found no link in the
    // page it read.
    void TellNothingFound(const platform::HtmlDocument& page, const QStringList& extensions);
    // A link to a file found in `foundIn`: a candidate when it is new.
    void Offer(const QString& address, const QString& foundIn, const QString& ledFrom,
               const QString& pageName);
    void AddCandidate(const QString& address, const QString& foundIn, const QString& ledFrom,
                      const QString& pageName);

    QString HeaderText() const;
    std::uint32_t LoadBound() const;

    const storage::SettingsFile& settings_;
    platform::UserDialogs& dialogs_;
    DownloadHistory& history_;
    PageLoader loader1_;
    PageLoader loader2_;
    PagesAhead ahead_;  // fetches for the loaders' browsers: goes before them
    platform::RowList listView1_{{"URL", "Name"}};
    platform::RowList listView2_{{"", "", ""}};
    platform::RowList entryList_{{"URL", "Name"}};
    int queuedByLastScan_ = 0;
    QString timeOutText_ = "0";
    bool scanBusy_ = false;
    QString currentReferer_;
    QString currentAgent_;
    QStringList excludedDomains_;
    std::function<bool(const QString&)> onItsWay_;
    ExcludedDomainFilter excludedDomainFilter_;

    QList<storage::SettingsFile::Value> pageNamesToStore_;
    QTimer storePageNames_;

    std::deque<std::shared_ptr<Request>> waiting_;
    std::shared_ptr<Request> current_;
    std::optional<SubPageWalk> walk_;
    std::optional<ThumbnailWalk> thumbnailWalk_;
    int stepDepth_ = 0;
    std::deque<std::function<void()>> afterSteps_;
};

}  // namespace crawl
