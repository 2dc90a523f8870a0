/*
 * Maps clicks on the tray icon to showing the main window or the menu, both held by reference.
 * available_ is read from the desktop once, at construction, and afterwards changes only through
 * SetAvailable. It decides whether messages are shown and how the main window is put away.
 */
#include "mainwindow/TrayIcon.h"

#include <QCursor>
#include <QMenu>
#include <QWidget>

#include "platform/core/EventLoop.h"

namespace mainwindow {

TrayIcon::TrayIcon(QWidget& mainWindow, QWidget& statusWindow, QMenu& menu, const QIcon& icon,
                   QObject* parent)
    : QObject(parent),
      mainWindow_(mainWindow),
      statusWindow_(statusWindow),
      menu_(menu),
      icon_(icon),
      available_(QSystemTrayIcon::isSystemTrayAvailable()) {
    icon_.setToolTip(QStringLiteral("ななし"));
    connect(&icon_, &QSystemTrayIcon::activated, this, &TrayIcon::OnActivated);
}

void TrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason) {
    // Other reasons, such as a double or middle click, do nothing.
    if (reason == QSystemTrayIcon::Trigger) {
        ShowMainWindow();
    } else if (reason == QSystemTrayIcon::Context) {
        ShowMenu();
    }
}

void TrayIcon::SetAvailable(bool available) {
    available_ = available;
    emit AvailableChanged();
}

void TrayIcon::Add() {
    icon_.show();
}

void TrayIcon::Remove() {
    icon_.hide();
}

void TrayIcon::ShowMessage(const QString& title, const QString& text) {
    if (!icon_.isVisible() || !available_) {
        return;
    }
    // Recorded only past the check above, so a suppressed message leaves the earlier one in place.
    lastMessage_ = title + '\n' + text;
    icon_.showMessage(title, text);
}

void TrayIcon::ShowMainWindow() {
    // showNormal also restores a minimised window, which is how HideWindows leaves it when there
    // is no notification area.
    mainWindow_.showNormal();
    mainWindow_.raise();
}

void TrayIcon::ShowMenu() {
    mainWindow_.raise();
    mainWindow_.activateWindow();
    platform::Yield();
    menu_.popup(QCursor::pos());
}

void TrayIcon::ShowWindows() {
    ShowMainWindow();
    statusWindow_.show();
}

void TrayIcon::HideWindows() {
    statusWindow_.hide();
    if (available_) {
        mainWindow_.hide();
    } else {
        mainWindow_.showMinimized();
    }
}

}  // namespace mainwindow
