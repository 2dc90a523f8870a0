#include "crawl/RunControl.h"

#include "crawl/PageScan.h"
#include "platform/core/EventLoop.h"
#include "platform/core/UserDialogs.h"
#include "storage/FileHelpers.h"
#include "storage/PageList.h"
#include "storage/SettingsFile.h"

#include <cmath>

namespace crawl {

namespace {

// A 16-bit whole number, or 0 for anything else.
int Whole16(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= -32768 && value <= 32767 ? value : 0;
}

}  // namespace

RunControl::RunControl(const storage::SettingsFile& settings, const storage::PageList& pageList,
                       PageScan& scan, platform::UserDialogs& dialogs, Actions actions,
                       QObject* parent)
    : QObject(parent),
      settings_(settings),
      pageList_(pageList),
      scan_(scan),
      dialogs_(dialogs),
      actions_(std::move(actions)) {
    timer_.setInterval(kTickMs);
    connect(&timer_, &QTimer::timeout, this, &RunControl::Timer1_Timer);
}

QStringList RunControl::ReadPageNames() const {
    if (!storage::FileExists(pageList_.Path())) {
        return {};
    }
    return pageList_.AccessPageList({}, {}, "GET", {}).split("\r\n", Qt::SkipEmptyParts);
}

void RunControl::Command2_Click() {
    while (!actions_.engineInit()) {
    }
    pageNames_ = ReadPageNames();
    if (!storage::FileExists(pageList_.Path())) {
        dialogs_.ShowMessage(QStringLiteral("ページを追加してください。"));
        actions_.showPageSettings();
        return;
    }
    // A time-out that is missing, 0 or not a number ("nan" and "inf" included)
    // is stored as "10", and the press goes on. Only when it cannot be stored
    // (the failed write has said so) does the press end here.
    const double timeOut = settings_.ReadIni("CONF", "TIMEOUT", "0").trimmed().toDouble();
    if ((!std::isfinite(timeOut) || timeOut == 0) && !settings_.WriteIni("CONF", "TIMEOUT", "10")) {
        return;
    }
    if (caption_ == QStringLiteral("開始")) {
        Start();
    } else {
        Stop();
    }
}

void RunControl::Stop() {
    timer_.stop();
    // The pass under way goes on, each page loaded at its own scan.
    scan_.DropPagesAhead();
    caption_ = QStringLiteral("開始");
    emit Changed();
}

void RunControl::Start() {
    caption_ = QStringLiteral("停止");
    if (scheduled_) {
        timer_.start();
    }
    emit Changed();
    // A press inside a scan step must not wait there for scans: they cannot
    // go on until the step, and so this press, has returned.
    scan_.AfterScanSteps([this] { StartPass(); });
}

void RunControl::StartPass() {
    const QStringList names = ReadPageNames();
    QString listText;
    for (const QString& name : names) {
        listText += name + "\r\n";
    }
    dialogs_.ShowMessage(listText);
    emit PagesDue(int(names.size()));
    scan_.PlanPages(names);
    for (const QString& name : names) {
        scan_.ScanPage(name, settings_.ReadIni(name, "URL", ""));
        platform::WaitUntil([this] { return !scan_.ScanBusy(); });
    }
    platform::WaitUntil([this] { return !scan_.ScanBusy(); });
    scan_.UnplanPages(names);
    scan_.StorePageNames();
    if (platform::ShuttingDown()) {
        return;
    }
    // Every page's finds, not only the last page's.
    if (scan_.EntryList().Count() > 0) {
        actions_.startDispatch();
    }
    emit PassEnded();
}

QStringList RunControl::DuePages() const {
    QStringList due;
    const QStringList names = pageNames_;  // the reads let a press replace it
    for (const QString& name : names) {
        const int interval = Whole16(settings_.ReadIni(name, "INTERVAL", "0"));
        if (interval != 0 && minuteCount_ % interval == 0) {
            due.append(name);
        }
    }
    return due;
}

void RunControl::Timer1_Timer() {
    if (platform::ShuttingDown()) {
        return;
    }
    ++minuteCount_;
    const QStringList dueNames = DuePages();
    scan_.PlanPages(dueNames);
    int due = 0;
    for (const QString& name : pageNames_) {
        const int interval = Whole16(settings_.ReadIni(name, "INTERVAL", "0"));
        if (interval != 0 && minuteCount_ % interval == 0) {
            emit PagesDue(1);
            scan_.ScanPage(name, settings_.ReadIni(name, "URL", ""));
            panel1_ = settings_.ReadIni(name, "URL", "");
            emit StatusPanel1Changed();
            ++due;
        }
    }
    scan_.UnplanPages(dueNames);
    scan_.StorePageNames();
    if (due > 0 && scan_.EntryList().Count() > 0) {
        actions_.startDispatch();
    }
    if (due > 0) {
        emit PassEnded();
    }
    panel2_ = QString::number(minuteCount_) + QStringLiteral("分");
    emit Changed();
}

}  // namespace crawl
