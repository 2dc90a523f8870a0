#include "mainwindow/Session.h"

#include <QFileInfo>

#include "mainwindow/ExcludedDomainsFile.h"
#include "mainwindow/HelpPage.h"
#include "mainwindow/InstanceLock.h"
#include "mainwindow/LogLimit.h"
#include "platform/core/UserDialogs.h"
#include "settings/DownloadOptions.h"
#include "storage/AppFolder.h"
#include "transfer/StatusRows.h"

namespace mainwindow {

namespace {

// Threads that receive the bodies of the transfer slots: one per slot, so
// that each slot's transfer is received and written on a core of its own,
// as with one thread per connection.
constexpr int kTransferThreads = transfer::StatusRows::kRowCount;

// The files the program keeps and runs from, which no download may replace;
// the excluded-domain file is added at each save, as it may change.
QStringList FixedOwnFiles(const Session& session, const QString& programName) {
    const QString programFolder = QFileInfo(programName).absolutePath();
    return {session.Settings.Path(),
            session.Pages.Path(),
            session.History.Path(),
            InstanceLock::PathIn(session.AppFolder),
            storage::PartFolderOf(session.AppFolder),
            HelpPageUrl(programFolder).toLocalFile(),
            QFileInfo(programName).absoluteFilePath(),
            platform::ScriptPages::ProgramIn(programFolder)};
}

}  // namespace

Session::Session(const QString& appFolder, const QString& programName,
                 platform::UserDialogs& dialogs, std::function<void()> showPageSettings,
                 dispatch::Dispatcher::Clock clock)
    : AppFolder(storage::AppFolderFrom(appFolder)),
      Settings(AppFolder, programName),
      Pages(AppFolder),
      ScriptPages(platform::ScriptPages::ProgramIn(QFileInfo(programName).absolutePath())),
      TransferThreads(kTransferThreads),
      History(AppFolder),
      Scan(Settings, History, Multi, dialogs),
      Engine(Settings, TransferThreads, Scan.ListView2(), storage::PartFolderOf(AppFolder)),
      RunControl(Settings, Pages, Scan, dialogs,
                 crawl::RunControl::Actions{[this] { return Engine.EngineInit(); },
                                            [this] { Dispatcher.StartSW_Click(); },
                                            std::move(showPageSettings)}),
      Dispatcher(Engine, Settings, Scan.EntryList(), Scan.ListView1(), Scan.TimeOutText(),
                 RunControl.MinuteCount(), Log, AppFolder, std::move(clock)),
      Summary(Scan, RunControl, Dispatcher),
      Progress(Scan, RunControl, Dispatcher) {
    // The folder's lock is held (the caller took it), so no other run uses
    // these; they were left by one that was killed.
    storage::PreparePartFolder(storage::PartFolderOf(AppFolder));
    const auto reportTo = [&dialogs](const QString& what) {
        return [&dialogs, what](const QString& path, const QString& reason) {
            dialogs.ShowMessage(what + QStringLiteral("を保存できませんでした: ") + path + "（" +
                                reason + "）");
        };
    };
    Settings.SetFailureReport(reportTo(QStringLiteral("設定")));
    Pages.SetFailureReport(reportTo(QStringLiteral("ページリスト")));
    QObject::connect(&Log, &dispatch::ActivityLog::Changed, &Log,
                     [this] { EnforceLogLimit(Log, Settings); });
    Scan.SetScriptPages(&ScriptPages);
    Scan.SetOnItsWay([this](const QString& address) { return Dispatcher.OnItsWay(address); });
    // The trouble of a scan, and of a page of the script page program that
    // failed with it, is told like a failed download.
    const auto logTrouble = [this](const QString& text, const QString& address) {
        Log.Append(QStringLiteral("NG\t") + text + '\t' + address + "\r\n");
    };
    QObject::connect(&ScriptPages, &platform::ScriptPages::Trouble, &Log, logTrouble);
    QObject::connect(&Scan, &crawl::PageScan::Trouble, &Log, logTrouble);
    Dispatcher.SetOwnFiles(FixedOwnFiles(*this, programName),
                           [this] { return QStringList{Settings.ReadIni("NO", "DOMAIN", "")}; });
    Dispatcher.SetOutcomeReport(
        [this](dispatch::Outcome outcome, const QString& address, const QString& pageName) {
            if (outcome == dispatch::Outcome::Saved) {
                Remember(address);
            }
            Summary.Count(outcome, pageName);
            Progress.Count(outcome);
        });
}

void Session::Remember(const QString& address) {
    // An address already in the history was queued twice (a page that links
    // a file twice, a scan while it was on its way): one line is enough.
    if (!settings::RememberDownloads(Settings) || !History.IsNewLink(address)) {
        return;
    }
    // Told in the saved file's log record, as a failed save is.
    QString error;
    if (!History.Remember(address, &error)) {
        Log.Append(QStringLiteral("記録できませんでした: ") + History.Path() + "（" + error +
                   "）\t");
    }
}

void Session::LoadStartupSettings() {
    Dispatcher.SavePathTemplate =
        Settings.ReadIni("Default", "SavePath", QStringLiteral("%App%\\%Month%_%Day%"));
    Scan.ExcludedDomains() = LoadExcludedDomains(Settings.ReadIni("NO", "DOMAIN", ""));
}

}  // namespace mainwindow
