#pragma once

#include <QMainWindow>
#include <array>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTreeView;

namespace platform {
class UserDialogs;
}
namespace registry {
class Form2;
}
namespace settings {
class Form3;
}
namespace transfer {
class PInetForm;
}

namespace mainwindow {

class LogView;
class Session;
class TrayIcon;

// The main window: the command buttons, the activity log, the download queue
// and retry list, the status bar, and the menus that the tray icon uses.
class Form1 : public QMainWindow {
    Q_OBJECT

  public:
    Form1(Session& session, platform::UserDialogs& dialogs, QWidget* parent = nullptr);

    // "ぴこみけ Version " + major.minor.revision of this build.
    static QString Caption();

    // Controls by their form names, for the handlers that later fill them in.
    QPushButton* Command1(int index) const { return command1_.at(index - 1); }
    QPushButton* Command2() const { return command2_; }
    LogView* RichTextBox1() const { return richTextBox1_; }
    QTreeView* EntryList() const { return entryList_; }
    QTreeView* TryList() const { return tryList_; }
    QTreeView* ListView3() const { return listView3_; }
    QLabel* StatusPanel(int index) const { return index == 1 ? panel1_ : panel2_; }
    // How far the pass under way has come (ProgressText), beside panel 1's text.
    QLabel* ProgressPanel() const { return progressPanel_; }
    QMenu* mnuTray() const { return mnuTray_; }
    QMenu* mnuFile() const { return mnuFile_; }
    QAction* MenuItem(const char* name) const;
    TrayIcon& Tray() const { return *tray_; }
    transfer::PInetForm& StatusWindow() const { return *pInetForm_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    // Closing resets the engine, removes the tray icon and ends the program
    // at once, whatever scan or download run is under way.
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildMenus();
    void BuildControls();
    void BuildStatusBar();
    void PlaceProgressPanel();
    void ConnectSession();
    void ShowRunState();

  public:
    // The page settings dialog (modeless), made on first use and kept.
    void ShowForm2();
    registry::Form2* PageSettingsDialog() const { return form2_; }

  private:
    // The general settings dialog, made on first use and kept.
    void ShowForm3();
    void ConnectMenus();
    // Without a notification area the tray menu cannot be opened, so the File
    // menu then holds its commands too.
    void PlaceTrayItemsInFileMenu();
    void EndProgram();

    Session& session_;
    platform::UserDialogs& dialogs_;
    registry::Form2* form2_ = nullptr;
    settings::Form3* form3_ = nullptr;

    std::array<QPushButton*, 3> command1_{};
    QPushButton* command2_ = nullptr;
    LogView* richTextBox1_ = nullptr;
    QTreeView* entryList_ = nullptr;
    QTreeView* tryList_ = nullptr;
    QTreeView* listView3_ = nullptr;
    QLabel* panel1_ = nullptr;
    QLabel* panel2_ = nullptr;
    QLabel* progressPanel_ = nullptr;
    QMenu* mnuTray_ = nullptr;
    QMenu* mnuFile_ = nullptr;
    QAction* trayItemsSeparator_ = nullptr;
    transfer::PInetForm* pInetForm_ = nullptr;
    TrayIcon* tray_ = nullptr;
};

}  // namespace mainwindow
