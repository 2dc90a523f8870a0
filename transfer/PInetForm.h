#pragma once

#include <QWidget>
#include <array>

#include "transfer/StatusRows.h"

class QLabel;

namespace transfer {
class TransferEngine;
}

// The transfer engine's status window: one row of four labels per slot
// number 1 to 16, showing the engine's status rows as they change. Hidden
// until the main window shows it.
class PInetForm : public QWidget {
    Q_OBJECT

  public:
    explicit PInetForm(const transfer::TransferEngine& engine, QWidget* parent = nullptr);

    // Labels by their form names, rows 1 to 16.
    QLabel* StateLabel(int row) const { return Label(row, transfer::Column::StateLabel); }
    QLabel* AITLabel(int row) const { return Label(row, transfer::Column::AITLabel); }
    QLabel* ByteLabel(int row) const { return Label(row, transfer::Column::ByteLabel); }
    QLabel* URLLabel(int row) const { return Label(row, transfer::Column::URLLabel); }

  private:
    QLabel* Label(int row, transfer::Column column) const;
    // Shows the row's label as the engine holds it and repaints it at once.
    void ShowLabel(int row, transfer::Column column);

    const transfer::StatusRows& rows_;
    std::array<std::array<QLabel*, transfer::kColumnCount>, transfer::StatusRows::kRowCount>
        labels_{};
};
