#pragma once

#include <QStringList>
#include <optional>

#include "platform/core/UserDialogs.h"

// Answers the program's dialogs for a test: records every message and hands
// out the files the test lined up (nothing left: the dialog was cancelled).
class RecordingDialogs : public platform::UserDialogs {
  public:
    void ShowMessage(const QString& text) override { messages.append(text); }

    std::optional<QString> ChooseFileToOpen() override {
        ++fileDialogs;
        if (filesToChoose.isEmpty()) {
            return std::nullopt;
        }
        return filesToChoose.takeFirst();
    }

    QStringList messages;
    QStringList filesToChoose;
    int fileDialogs = 0;
};
