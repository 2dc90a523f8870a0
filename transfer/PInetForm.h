#pragma once

#include <QWidget>
#include <array>

#include "transfer/StatusRows.h"

class QLabel;
class QProgressBar;

namespace transfer {

class TransferEngine;

// The transfer engine's status window: one row of four labels per slot
// number 1 to 16, showing the engine's status rows as they change. Hidden
// until the main window shows it. Right of the four labels, a row whose body
// size is known shows that size and a bar of how much of it has come.
class PInetForm : public QWidget {
    Q_OBJECT

  public:
    explicit PInetForm(const TransferEngine& engine, QWidget* parent = nullptr);

    // Labels by their form names, rows 1 to 16.
    QLabel* StateLabel(int row) const { return Label(row, Column::StateLabel); }
    QLabel* AITLabel(int row) const { return Label(row, Column::AITLabel); }
    QLabel* ByteLabel(int row) const { return Label(row, Column::ByteLabel); }
    QLabel* URLLabel(int row) const { return Label(row, Column::URLLabel); }
    QLabel* SizeLabel(int row) const { return sizeLabels_.at(row - 1); }
    QProgressBar* ProgressBar(int row) const { return bars_.at(row - 1); }

  private:
    QLabel* Label(int row, Column column) const;
    // Shows the row's label as the engine holds it and repaints it at once.
    void ShowLabel(int row, Column column);
    void ShowProgress(int row);

    const StatusRows& rows_;
    std::array<std::array<QLabel*, kColumnCount>, StatusRows::kRowCount> labels_{};
    std::array<QLabel*, StatusRows::kRowCount> sizeLabels_{};
    std::array<QProgressBar*, StatusRows::kRowCount> bars_{};
};

}  // namespace transfer
