#pragma once

#include "platform/core/UserDialogs.h"

class QWidget;

namespace mainwindow {

// The program's questions answered by a person: QMessageBox and QFileDialog.
class QtUserDialogs : public platform::UserDialogs {
  public:
    void SetParent(QWidget* parent) { parent_ = parent; }
    void ShowMessage(const QString& text) override;
    std::optional<QString> ChooseFileToOpen() override;

  private:
    QWidget* parent_ = nullptr;
};

}  // namespace mainwindow
