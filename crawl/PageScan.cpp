#include "crawl/PageScan.h"

#include <algorithm>
#include <utility>

#include "crawl/QueueFilters.h"
#include "crawl/ScanSettings.h"
#include "platform/browser/PageAddress.h"
#include "platform/core/EventLoop.h"
#include "platform/core/UserDialogs.h"
#include "storage/ConnectionSettings.h"
#include "storage/SettingsFile.h"

namespace crawl {

namespace {

constexpr int kStorePageNamesMs = 1000;

}  // namespace

PageScan::PageScan(const storage::SettingsFile& settings, DownloadHistory& history,
                   platform::CurlMulti& multi, platform::UserDialogs& dialogs, QObject* parent)
    : QObject(parent),
      settings_(settings),
      dialogs_(dialogs),
      history_(history),
      loader1_(multi),
      loader2_(multi),
      ahead_(settings, loader1_.Browser(), loader2_.Browser()) {
    storePageNames_.setSingleShot(true);
    storePageNames_.setInterval(kStorePageNamesMs);
    connect(&storePageNames_, &QTimer::timeout, this, &PageScan::StorePageNames);
    connect(&loader1_, &PageLoader::DocumentComplete, this, [this](const QString& address) {
        if (address == QLatin1String(kSearchStartPage)) {
            dialogs_.ShowMessage(QString());
        }
    });
}

PageScan::~PageScan() {
    StorePageNames();
    // A caller still waiting must not wait for ever.
    if (current_) {
        current_->ended = true;
    }
    for (const auto& request : waiting_) {
        request->ended = true;
    }
}

void PageScan::StorePageNames() {
    storePageNames_.stop();
    if (!pageNamesToStore_.isEmpty()) {
        settings_.WriteIni(std::exchange(pageNamesToStore_, {}));
    }
}

void PageScan::SetScriptPages(platform::ScriptPages* scripts) {
    loader1_.Browser().SetScriptPages(scripts);
    loader2_.Browser().SetScriptPages(scripts);
}

void PageScan::ScanPage(const QString& pageName, const QString& pageAddress) {
    if (pageName.isEmpty() || platform::ShuttingDown()) {
        return;
    }
    timeOutText_ = PageTimeOutText(settings_.ReadIni(pageName, "TIMEOUT", "10"));
    const bool fromScanStep = stepDepth_ > 0;
    const auto request = std::make_shared<Request>(Request{pageName, pageAddress, false, {}});
    waiting_.push_back(request);
    if (fromScanStep) {
        return;  // waiting here would hold up the step beneath for ever
    }
    {
        const StepScope step(*this);
        StartNextScan();
    }
    platform::WaitUntil([request] { return request->ended; });
}

void PageScan::AfterScanSteps(std::function<void()> work) {
    if (!InScanStep()) {
        work();
        return;
    }
    afterSteps_.push_back(std::move(work));
}

void PageScan::PostWorkAfterSteps() {
    // Posted, not called, because StepScope's destructor comes here while the frames of the ending
    // step are still on the stack.
    QMetaObject::invokeMethod(this, &PageScan::RunWorkAfterSteps, Qt::QueuedConnection);
}

void PageScan::RunWorkAfterSteps() {
    // A step begun before this call came round posts it again when it ends.
    while (!InScanStep() && !afterSteps_.empty()) {
        // Taken out before it runs, since the work may run events that enter this loop again and
        // must not find the same entry.
        const std::function<void()> work = std::move(afterSteps_.front());
        afterSteps_.pop_front();
        work();
    }
}

void PageScan::StartNextScan() {
    if (scanBusy_ || waiting_.empty() || platform::ShuttingDown()) {
        return;
    }
    current_ = waiting_.front();
    waiting_.pop_front();
    scanBusy_ = true;
    // Copies: the settings reads below let events run.
    const QString pageName = current_->pageName;
    const QString pageAddress = current_->pageAddress;

    listView1_.Clear();
    if (platform::IsPageAddress(pageAddress)) {
        pageNamesToStore_.append({pageAddress, QStringLiteral("URL"), pageName});
        if (!storePageNames_.isActive()) {
            storePageNames_.start();
        }
    } else {
        // Its load fails and says why; no section is made for such a text.
        emit Trouble(QStringLiteral("「") + pageName +
                         QStringLiteral("」は読み込めないアドレスのため読み込みませんでした"),
                     pageAddress);
    }
    const QString referer = settings_.ReadIni(pageAddress, "REF", "");
    currentReferer_ = referer.isEmpty() ? pageAddress : referer;
    currentAgent_ = settings_.ReadIni("CONF", "AGENT", "ie");
    const bool runScripts = RunsScripts(settings_.ReadIni(pageName, "SCRIPT", "0"));
    current_->layout = PageLayoutOf(settings_.ReadIni(pageName, "LAYOUT", "0"));
    loader1_.Browser().SetRunScripts(runScripts);
    loader2_.Browser().SetRunScripts(runScripts);
    const storage::ConnectionSettings connection = storage::ReadConnectionSettings(settings_);
    for (PageLoader* loader : {&loader1_, &loader2_}) {
        loader->Browser().SetProxy(connection.proxy);
        loader->Browser().SetLowSpeedLimit({connection.minRate, connection.minRateSeconds});
        loader->Browser().SetExtraCaFile(connection.caFile);
    }

    const std::uint32_t bound = LoadBound();
    loader1_.SetDone(false);
    loader1_.Load(
        pageAddress, HeaderText(), bound, [this](bool completed) { PageLoaded(completed); },
        ahead_.Take(pageName, pageAddress));
    // Last: its settings reads let events run, in which this scan may end.
    ahead_.FetchMore();
}

void PageScan::PageLoaded(bool completed) {
    const StepScope step(*this);
    loader1_.SetDone(false);
    if (!completed) {
        current_->failure = QStringLiteral("タイムアウト");
        EndScan();  // a load past its bound lists nothing
        return;
    }
    // A page of another status than 2xx is read all the same.
    current_->failure = loader1_.Browser().LoadFailure();
    // Nothing reads the page from the browser after this: its texts can go
    // as soon as the extraction is done with them.
    ExtractLinks(loader1_.Browser().TakeDocument(), current_->pageAddress, current_->pageName);
}

// Called once the links are extracted: filters the candidates into the queue,
// ends the scan and starts the next waiting one.
void PageScan::EndScan() {
    ahead_.DropSubPages();
    queuedByLastScan_ = 0;
    if (listView1_.Count() > 0) {
        for (int row = listView1_.Count(); row >= 1; --row) {
            if (LooksLikePage(listView1_.Text(row))) {
                listView1_.Remove(row);
            }
        }
        // An address is queued once: not again while it waits in the queue
        // or is on its way, nor twice from one page.
        // Gathered apart first, so the queue grows by one insertion.
        platform::RowList fresh{{QString(), QString()}};
        for (int row = 1; row <= listView1_.Count(); ++row) {
            const QString address = listView1_.Text(row);
            if (fresh.Find(address) == 0 && entryList_.Find(address) == 0 &&
                !(onItsWay_ && onItsWay_(address))) {
                fresh.Add({address, listView1_.Text(row, 2)});
            }
        }
        const int queuedBefore = entryList_.Count();
        entryList_.AddRows(fresh, 2);
        excludedDomainFilter_.Filter(entryList_, excludedDomains_);
        queuedByLastScan_ = std::max(0, entryList_.Count() - queuedBefore);
    }
    scanBusy_ = false;
    const std::shared_ptr<Request> ended = std::exchange(current_, nullptr);
    emit Scanned(ended->pageName, ended->failure.isEmpty(), ended->failure);
    ended->ended = true;
    StartNextScan();
}

QString PageScan::HeaderText() const {
    return PageHeaderText(currentReferer_, {}, currentAgent_);
}

std::uint32_t PageScan::LoadBound() const {
    // The bound comes from the general section; the page's own TIMEOUT only feeds timeOutText_.
    return LoadBoundMs(settings_.ReadIni("CONF", "TIMEOUT", "10"));
}

}  // namespace crawl
