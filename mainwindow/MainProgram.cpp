/*
 * Builds the session, then the version look-up on its settings and network handle, then the
 * window, and links the end of a pass to a tray message.
 */
#include "mainwindow/MainProgram.h"

#include <QApplication>
#include <QLabel>

#include "mainwindow/Form1.h"
#include "mainwindow/ProgramIcon.h"
#include "mainwindow/TrayIcon.h"
#include "settings/DownloadOptions.h"

namespace mainwindow {

MainProgram::MainProgram(const QString& appFolder, const QString& programPath,
                         platform::UserDialogs& dialogs)
    // The run control opens the page settings dialog through the window,
    // which exists by the time a run can start.
    : session_(appFolder, programPath, dialogs,
               [this] {
                   // window_ is still null while CheckLatestVersion runs the event loop, so a call
                   // that early must do nothing.
                   if (window_) {
                       window_->ShowForm2();
                   }
               }),
      notice_(session_.Settings, session_.Multi, dialogs) {
    notice_.CheckLatestVersion();
    QApplication::setWindowIcon(ProgramIcon());
    window_ = std::make_unique<Form1>(session_, dialogs);
    // The tray icon is the context object, so the connection ends when the icon is destroyed.
    QObject::connect(&session_.Summary, &PassSummary::Ended, &window_->Tray(),
                     [this](const PassTally& tally) { TellSavedFiles(tally); });
    window_->StatusPanel(1)->setText(notice_.LatestVersionText());
    session_.LoadStartupSettings();
}

// Defined here because unique_ptr needs the complete Form1 to delete it.
MainProgram::~MainProgram() = default;

void MainProgram::TellSavedFiles(const PassTally& tally) {
    if (tally.saved > 0 && settings::NotifyOfDownloads(session_.Settings)) {
        window_->Tray().ShowMessage(QStringLiteral("ぴこみけ"), SavedNotice(tally));
    }
}

}  // namespace mainwindow
