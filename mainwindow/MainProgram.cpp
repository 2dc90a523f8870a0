#include "mainwindow/MainProgram.h"

#include <QApplication>
#include <QLabel>

#include "mainwindow/Form1.h"
#include "mainwindow/ProgramIcon.h"

namespace mainwindow {

MainProgram::MainProgram(const QString& appFolder, const QString& programPath,
                         platform::UserDialogs& dialogs)
    // The run control opens the page settings dialog through the window,
    // which exists by the time a run can start.
    : session_(appFolder, programPath, dialogs,
               [this] {
                   if (window_) {
                       window_->ShowForm2();
                   }
               }),
      notice_(session_.Settings, session_.Multi, dialogs) {
    notice_.CheckLatestVersion();
    QApplication::setWindowIcon(ProgramIcon());
    window_ = std::make_unique<Form1>(session_, dialogs);
    window_->StatusPanel(1)->setText(notice_.LatestVersionText());
    session_.LoadStartupSettings();
}

MainProgram::~MainProgram() = default;

}  // namespace mainwindow
