#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace platform {
class UserDialogs;
}
namespace storage {
class PageList;
class SettingsFile;
}  // namespace storage

namespace crawl {

class PageScan;

// The start/stop button and the one-minute schedule: a press starts (scans
// every registered page once, then dispatches the download queue) or stops;
// each tick of Timer1 scans the pages whose interval divides MinuteCount and
// dispatches the queue again when a page was due.
class RunControl : public QObject {
    Q_OBJECT

  public:
    struct Actions {
        std::function<bool()> engineInit;        // resets the transfer engine
        std::function<void()> startDispatch;     // one dispatch run (StartSW_Click)
        std::function<void()> showPageSettings;  // opens the page settings dialog
    };

    RunControl(const storage::SettingsFile& settings, const storage::PageList& pageList,
               PageScan& scan, platform::UserDialogs& dialogs, Actions actions,
               QObject* parent = nullptr);

    // The press of Command2.
    void Command2_Click();
    // One tick of Timer1.
    void Timer1_Timer();

    // "開始" while stopped, "停止" while running.
    const QString& Command2Caption() const { return caption_; }
    // Started by a press and not stopped since.
    bool Running() const { return caption_ == QStringLiteral("停止"); }
    bool Ticking() const { return timer_.isActive(); }
    const QStringList& PageNames() const { return pageNames_; }
    // The schedule counter; the dispatcher sets it back past 100000.
    std::int32_t& MinuteCount() { return minuteCount_; }
    const QString& StatusPanel1() const { return panel1_; }
    const QString& StatusPanel2() const { return panel2_; }

    static constexpr int kTickMs = 60 * 1000;
    // Makes Timer1 fire every `ms` milliseconds instead of every kTickMs; only
    // tests and benchmarks shorten the schedule this way.
    void SetTickInterval(int ms) { timer_.setInterval(ms); }
    // Without the schedule a start press runs its start pass and dispatch
    // only and Timer1 never ticks: one run from the command line must not
    // scan its pages again while it downloads.
    void SetScheduled(bool scheduled) { scheduled_ = scheduled; }

  signals:
    void Changed();              // caption or status panel 2
    void StatusPanel1Changed();  // a scheduled scan named its page
    // A start pass, or a tick that scanned a page, has ended with the dispatch
    // run that followed its scans (which may still run when the tick came
    // inside it).
    void PassEnded();
    // `count` more pages are to be scanned in the pass under way: all of
    // them at the start, one at a time as a tick finds each due.
    void PagesDue(int count);

  private:
    QStringList ReadPageNames() const;
    // The pages a tick at MinuteCount() finds due, in list order.
    QStringList DuePages() const;
    void Start();
    void StartPass();
    void Stop();

    const storage::SettingsFile& settings_;
    const storage::PageList& pageList_;
    PageScan& scan_;
    platform::UserDialogs& dialogs_;
    Actions actions_;
    QTimer timer_;
    bool scheduled_ = true;
    QString caption_ = QStringLiteral("開始");
    QStringList pageNames_;
    std::int32_t minuteCount_ = 0;
    QString panel1_;
    QString panel2_;
};

}  // namespace crawl
