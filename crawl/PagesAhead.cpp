#include "crawl/PagesAhead.h"

#include <QMetaObject>
#include <QUrl>
#include <algorithm>

#include "crawl/ScanSettings.h"
#include "platform/browser/PageAddress.h"
#include "platform/browser/WebBrowser.h"
#include "platform/core/EventLoop.h"
#include "storage/ConnectionSettings.h"
#include "storage/SettingsFile.h"

namespace crawl {

namespace {

QString HostOf(const QString& address) {
    return QUrl(address).host().toLower();
}

}  // namespace

PagesAhead::PagesAhead(const storage::SettingsFile& settings, platform::WebBrowser& pages,
                       platform::WebBrowser& subPages, QObject* parent)
    : QObject(parent), settings_(settings), pages_(pages), subPages_(subPages) {}

PagesAhead::~PagesAhead() {
    Drop();
}

void PagesAhead::Plan(const QStringList& pageNames) {
    for (const QString& name : pageNames) {
        auto entry = std::make_shared<Entry>();
        entry->name = name;
        plan_.push_back(std::move(entry));
    }
}

std::shared_ptr<platform::PageFetch> PagesAhead::Take(const QString& pageName,
                                                      const QString& pageAddress) {
    const auto found = std::find_if(plan_.begin(), plan_.end(),
                                    [&](const auto& entry) { return entry->name == pageName; });
    if (found == plan_.end()) {
        return nullptr;
    }
    const std::shared_ptr<Entry> entry = *found;
    std::shared_ptr<platform::PageFetch> fetch =
        entry->address == pageAddress ? entry->fetch : nullptr;
    Remove(plan_, entry);
    return fetch;
}

void PagesAhead::Unplan(const QStringList& pageNames) {
    for (const QString& name : pageNames) {
        Take(name, {});
    }
}

void PagesAhead::Drop() {
    DropSubPages();
    while (!plan_.empty()) {
        Remove(plan_, plan_.front());
    }
}

void PagesAhead::PlanSubPages(const QStringList& addresses, const QString& headerText) {
    DropSubPages();
    if (subPages_.RunsScripts()) {
        return;  // the script page program loads them
    }
    for (const QString& address : addresses) {
        auto entry = std::make_shared<Entry>();
        entry->address = address;
        entry->host = HostOf(address);
        entry->headerText = headerText;
        entry->notAhead = !platform::IsPageAddress(address);
        subPlan_.push_back(std::move(entry));
    }
}

std::shared_ptr<platform::PageFetch> PagesAhead::TakeSubPage(const QString& address) {
    const auto found = std::find_if(subPlan_.begin(), subPlan_.end(),
                                    [&](const auto& entry) { return entry->address == address; });
    if (found == subPlan_.end()) {
        return nullptr;
    }
    std::shared_ptr<platform::PageFetch> fetch = (*found)->fetch;
    while (subPlan_.front()->address != address) {
        Remove(subPlan_, subPlan_.front());
    }
    Remove(subPlan_, subPlan_.front());
    return fetch;
}

void PagesAhead::DropSubPages() {
    while (!subPlan_.empty()) {
        Remove(subPlan_, subPlan_.front());
    }
}

void PagesAhead::Remove(Queue& queue, const std::shared_ptr<Entry>& entry) {
    Uncount(*entry);
    entry->gone = true;
    entry->fetch.reset();
    queue.erase(std::find(queue.begin(), queue.end(), entry));
}

void PagesAhead::Uncount(Entry& entry) {
    if (entry.counted) {
        entry.counted = false;
        --fetching_;
        --fetchingFromHost_[entry.host];
    }
}

void PagesAhead::FetchMore() {
    // Settings reads let events run, and with them an end of a fetch that
    // asks for more: that fill is done by the one under way.
    if (filling_) {
        fillAgain_ = true;
        return;
    }
    filling_ = true;
    do {
        fillAgain_ = false;
        FillOnce();
    } while (fillAgain_ && !platform::ShuttingDown());
    filling_ = false;
}

bool PagesAhead::MayStart(int most) const {
    return fetching_ < most && budget_.held < budget_.cap && !platform::ShuttingDown();
}

void PagesAhead::FillOnce() {
    const auto waiting = [](const Queue& queue) {
        return std::any_of(queue.begin(), queue.end(),
                           [](const auto& entry) { return !entry->fetch && !entry->notAhead; });
    };
    // Without the reads when nothing could start: this runs at every scan
    // and at the end of every fetch, and the end of a running one fills again.
    if ((!waiting(subPlan_) && !waiting(plan_)) || (fetching_ > 0 && !MayStart(most_))) {
        return;
    }
    most_ = PagesAheadFrom(settings_.ReadIni("CONNECTION", "PAGESAHEAD", ""));
    const int most = most_;
    const int perHost = storage::PerHostLimitFrom(settings_.ReadIni("CONNECTION", "PERHOST", ""));
    const auto hostFull = [&](const Entry& entry) {
        return perHost > 0 && fetchingFromHost_.value(entry.host) >= perHost - 1;
    };
    // Copies: the reads below let events run, which may change the plans.
    // The walk of the page being scanned needs its sub-pages first.
    for (const std::shared_ptr<Entry>& entry : Queue(subPlan_)) {
        if (!MayStart(most)) {
            return;
        }
        if (!entry->gone && !entry->fetch && !entry->notAhead && !hostFull(*entry)) {
            StartFetch(subPages_, entry, entry->headerText);
        }
    }
    if (!waiting(plan_)) {
        return;
    }
    const QString agent = settings_.ReadIni("CONF", "AGENT", "ie");
    for (const std::shared_ptr<Entry>& entry : Queue(plan_)) {
        if (!MayStart(most)) {
            return;
        }
        if (entry->gone || entry->fetch || entry->notAhead) {
            continue;
        }
        if (entry->address.isEmpty()) {
            entry->address = settings_.ReadIni(entry->name, "URL", "");
            entry->host = HostOf(entry->address);
            entry->notAhead = !platform::IsPageAddress(entry->address) ||
                              RunsScripts(settings_.ReadIni(entry->name, "SCRIPT", "0"));
            if (entry->notAhead) {
                continue;
            }
        }
        if (hostFull(*entry)) {
            continue;  // a later page of another host may go
        }
        const QString ref = settings_.ReadIni(entry->address, "REF", "");
        if (!entry->gone && !entry->fetch && MayStart(most) && !hostFull(*entry)) {
            StartFetch(pages_, entry, PageHeaderText(entry->address, ref, agent));
        }
    }
}

void PagesAhead::StartFetch(platform::WebBrowser& browser, const std::shared_ptr<Entry>& entry,
                            const QString& headerText) {
    entry->fetch = browser.FetchAhead(entry->address, headerText, &budget_);
    entry->counted = true;
    ++fetching_;
    ++fetchingFromHost_[entry->host];
    const std::weak_ptr<Entry> watched = entry;
    connect(entry->fetch.get(), &platform::PageFetch::Ended, this, [this, watched] {
        // One past the budget stays, empty: the browser loads its page afresh.
        if (const std::shared_ptr<Entry> ended = watched.lock()) {
            Uncount(*ended);
        }
        // From the event loop: this runs inside the fetch's own signal.
        QMetaObject::invokeMethod(this, &PagesAhead::FetchMore, Qt::QueuedConnection);
    });
}

}  // namespace crawl
