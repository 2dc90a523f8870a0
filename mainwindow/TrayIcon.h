#pragma once

#include <QObject>
#include <QSystemTrayIcon>

class QMenu;
class QWidget;

namespace mainwindow {

// The notification-area icon that keeps the program reachable while its
// windows are put away: a left click shows the main window, a right click
// opens the tray menu in front. Where the desktop offers no notification
// area, putting the windows away minimises the main window instead, so it
// can always be found again.
class TrayIcon : public QObject {
    Q_OBJECT

  public:
    TrayIcon(QWidget& mainWindow, QWidget& statusWindow, QMenu& menu, const QIcon& icon,
             QObject* parent = nullptr);

    void Add();
    void Remove();
    bool Visible() const { return icon_.isVisible(); }
    // Whether the desktop offers a notification area to click the icon in.
    bool Available() const { return available_; }
    // Tests pretend that the desktop has, or lacks, a notification area.
    void SetAvailable(bool available);
    QString ToolTip() const { return icon_.toolTip(); }

    // A short message from the icon, shown while the icon is shown in a
    // notification area; what it showed last stays readable (empty before
    // the first).
    void ShowMessage(const QString& title, const QString& text);
    const QString& LastMessage() const { return lastMessage_; }

    // A click on the icon: a left one shows the main window, a right one the menu.
    void OnActivated(QSystemTrayIcon::ActivationReason reason);
    // A left click: the main window only.
    void ShowMainWindow();
    // A right click: the main window in front, then the menu at the pointer.
    void ShowMenu();
    // "ぷろぐらむを表示": the main window and the status window.
    void ShowWindows();
    // "タスクトレイにしまう".
    void HideWindows();

  signals:
    void AvailableChanged();

  private:
    QWidget& mainWindow_;
    QWidget& statusWindow_;
    QMenu& menu_;
    QSystemTrayIcon icon_;
    bool available_;
    QString lastMessage_;
};

}  // namespace mainwindow
