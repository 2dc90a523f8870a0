/*
 * Answers through modal Qt dialogs placed over parent_; a cancelled file dialog gives an empty
 * path, which becomes nullopt.
 */
#include "mainwindow/QtUserDialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace mainwindow {

void QtUserDialogs::ShowMessage(const QString& text) {
    QMessageBox::information(parent_, QCoreApplication::applicationName(), text);
}

std::optional<QString> QtUserDialogs::ChooseFileToOpen() {
    const QString path = QFileDialog::getOpenFileName(parent_);
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

}  // namespace mainwindow
