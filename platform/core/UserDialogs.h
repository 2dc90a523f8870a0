#pragma once

#include <QString>
#include <optional>

namespace platform {

// The program's few questions to the user: message boxes with an OK button and
// the file-open dialog. The windows answer them with real dialogs; tests and
// the headless mode answer them without a person.
class UserDialogs {
  public:
    virtual ~UserDialogs() = default;

    // Shows `text` with an OK button and returns once it was closed.
    virtual void ShowMessage(const QString& text) = 0;

    // The file the user chose, or nothing when the dialog was cancelled.
    virtual std::optional<QString> ChooseFileToOpen() = 0;
};

}  // namespace platform
