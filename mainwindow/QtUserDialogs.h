#pragma once

#include <memory>

#include "platform/core/UserDialogs.h"

class QMessageBox;
class QWidget;

namespace mainwindow {

// The program's questions answered by a person: QMessageBox and QFileDialog.
class QtUserDialogs : public platform::UserDialogs {
  public:
    void SetParent(QWidget* parent) { parent_ = parent; }
    // The box ShowMessage shows: titled "ぴこみけ", and wide enough for the
    // title to show whole beside the window manager's icon and buttons.
    static std::unique_ptr<QMessageBox> NewMessageBox(const QString& text, QWidget* parent);
    void ShowMessage(const QString& text) override;
    std::optional<QString> ChooseFileToOpen() override;

  private:
    QWidget* parent_ = nullptr;
};

}  // namespace mainwindow
