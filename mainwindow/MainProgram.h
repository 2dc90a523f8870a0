#pragma once

#include <QString>
#include <memory>

#include "mainwindow/Session.h"
#include "mainwindow/UpdateNotice.h"

namespace platform {
class UserDialogs;
}

namespace mainwindow {

class Form1;

// The program with its windows, started in order: the program folder, the
// update notice, the program icon, the main window (caption, tray icon, the
// engine's window loaded and hidden), the status text, and last the save-path
// template and the excluded domains. The main window is built but not shown.
// A pass that saved files is told by a message from the tray icon.
class MainProgram {
  public:
    MainProgram(const QString& appFolder, const QString& programPath,
                platform::UserDialogs& dialogs);
    ~MainProgram();
    MainProgram(const MainProgram&) = delete;
    MainProgram& operator=(const MainProgram&) = delete;

    Session& SessionOf() { return session_; }
    Form1& Window() { return *window_; }

  private:
    // The tray message of a pass that saved files, unless NOTIFY is off.
    void TellSavedFiles(const PassTally& tally);

    Session session_;
    UpdateNotice notice_;
    std::unique_ptr<Form1> window_;
};

}  // namespace mainwindow
