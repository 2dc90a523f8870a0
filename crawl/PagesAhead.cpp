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

PagesAhead::PagesAhead(const storage::SettingsFile& settings, platform::WebBrowser& browser,
                       QObject* parent)
    : QObject(parent), settings_(settings), browser_(browser) {}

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
    Remove(entry);
    return fetch;
}

void PagesAhead::Unplan(const QStringList& pageNames) {
    for (const QString& name : pageNames) {
        Take(name, {});
    }
}

void PagesAhead::Drop() {
    while (!plan_.empty()) {
        Remove(plan_.front());
    }
}

void PagesAhead::Remove(const std::shared_ptr<Entry>& entry) {
    Uncount(*entry);
    entry->gone = true;
    entry->fetch.reset();
    plan_.erase(std::find(plan_.begin(), plan_.end(), entry));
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

void PagesAhead::FillOnce() {
    if (plan_.empty() || platform::ShuttingDown()) {
        return;
    }
    const int most = PagesAheadFrom(settings_.ReadIni("CONNECTION", "PAGESAHEAD", ""));
    const int perHost = storage::PerHostLimitFrom(settings_.ReadIni("CONNECTION", "PERHOST", ""));
    const QString agent = settings_.ReadIni("CONF", "AGENT", "ie");
    // A copy: the reads below let events run, which may change the plan.
    const std::deque<std::shared_ptr<Entry>> plan = plan_;
    for (const std::shared_ptr<Entry>& entry : plan) {
        if (fetching_ >= most || budget_.held >= budget_.cap || platform::ShuttingDown()) {
            return;
        }
        if (entry->gone || entry->fetch || entry->notAhead) {
            continue;
        }
        if (entry->address.isEmpty()) {
            entry->address = settings_.ReadIni(entry->name, "URL", "");
            entry->host = QUrl(entry->address).host().toLower();
            entry->notAhead = !platform::IsPageAddress(entry->address) ||
                              RunsScripts(settings_.ReadIni(entry->name, "SCRIPT", "0"));
            if (entry->notAhead) {
                continue;
            }
        }
        if (perHost > 0 && fetchingFromHost_.value(entry->host) >= perHost - 1) {
            continue;  // a later page of another host may go
        }
        const QString ref = settings_.ReadIni(entry->address, "REF", "");
        if (!entry->gone && !entry->fetch && fetching_ < most) {
            StartFetch(entry, PageHeaderText(entry->address, ref, agent));
        }
    }
}

void PagesAhead::StartFetch(const std::shared_ptr<Entry>& entry, const QString& headerText) {
    entry->fetch = browser_.FetchAhead(entry->address, headerText, &budget_);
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
