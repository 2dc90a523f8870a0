#pragma once

#include <QWidget>
#include <array>

#include "transfer/StatusRows.h"

class QLabel;

namespace transfer {

class TransferEngine;

// The transfer engine's status window: one row of four labels per slot
// number 1 to 16, showing the engine's status rows as they change. Hidden
// until the main window shows it.
class PInetForm : public QWidget {
    Q_OBJECT

  public:
    explicit PInetForm(const TransferEngine& engine, QWidget* parent = nullptr);

    // Labels by their form names, rows 1 to 16.
    QLabel* StateLabel(int row) const { return Label(row, Column::StateLabel); }
    QLabel* AITLabel(int row) const { return Label(row, Column::AITLabel); }
    QLabel* ByteLabel(int row) const { return Label(row, Column::ByteLabel); }
    QLabel* URLLabel(int row) const { return Label(row, Column::URLLabel); }

  private:
    QLabel* Label(int row, Column column) const;
    // Shows the row's label as the engine holds it and repaints it at once.
    void ShowLabel(int row, Column column);

    const StatusRows& rows_;
    std::array<std::array<QLabel*, kColumnCount>, StatusRows::kRowCount> labels_{};
};

}  // namespace transfer
