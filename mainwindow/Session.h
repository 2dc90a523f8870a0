#pragma once

#include <QString>
#include <functional>

#include "crawl/DownloadHistory.h"
#include "crawl/PageScan.h"
#include "crawl/RunControl.h"
#include "dispatch/ActivityLog.h"
#include "dispatch/Dispatcher.h"
#include "mainwindow/PassProgress.h"
#include "mainwindow/PassSummary.h"
#include "platform/browser/ScriptPages.h"
#include "platform/net/CurlMulti.h"
#include "platform/net/CurlThreads.h"
#include "storage/PageList.h"
#include "storage/SettingsFile.h"
#include "transfer/TransferEngine.h"

namespace platform {
class UserDialogs;
}

namespace mainwindow {

// Everything the program runs on, built once: the files, the page scan, the
// transfer engine, the dispatcher and the run control. The windows and the
// headless mode are handed this by reference; nothing here needs a widget.
class Session {
  public:
    // `appFolder` holds the settings, the page list and the history;
    // `programName` names the settings file, and its folder holds the script
    // page program; `showPageSettings` opens the page settings dialog
    // (nothing to open without windows); `clock` dates the save paths.
    Session(
        const QString& appFolder, const QString& programName, platform::UserDialogs& dialogs,
        std::function<void()> showPageSettings = [] {},
        dispatch::Dispatcher::Clock clock = &QDateTime::currentDateTime);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The start-up steps that need no window: the save-path template and the
    // excluded-domain list from the settings.
    void LoadStartupSettings();

    const QString AppFolder;
    storage::SettingsFile Settings;
    storage::PageList Pages;
    platform::CurlMulti Multi;  // the page loader's
    // Loads the pages whose scripts are run; started for the first of them.
    platform::ScriptPages ScriptPages;
    platform::CurlThreads TransferThreads;
    crawl::DownloadHistory History;  // down.txt
    crawl::PageScan Scan;
    transfer::TransferEngine Engine;
    dispatch::ActivityLog Log;
    crawl::RunControl RunControl;
    dispatch::Dispatcher Dispatcher;
    // Tells what each pass came to; the windows and the modes without them
    // show it.
    PassSummary Summary;
    // How far the pass under way has come, for the status bar and the log
    // of a long run without windows.
    PassProgress Progress;

  private:
    // With [CONF] REMEMBER on, a saved file's address goes into the history.
    void Remember(const QString& address);
};

}  // namespace mainwindow
