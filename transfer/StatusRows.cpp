/*
 * Holds the status window's texts, colours and progress as plain data and announces changes by
 * signal. The setters store the new value before they emit, so a directly connected view that
 * reads the row back gets the new one. Rows count from 1, and at() throws for a row out of range.
 */
#include "transfer/StatusRows.h"

#include <algorithm>

namespace transfer {

int PercentOf(const SlotProgress& progress) {
    if (progress.total < 0) {
        return -1;
    }
    // An empty body counts as complete; this also keeps the division below from dividing by zero.
    if (progress.total == 0) {
        return 100;
    }
    // Rounds down, so 9999 of 10000 gives 99 and 100 means whole. More bytes than announced still
    // give 100.
    return int(std::clamp<qint64>(progress.received, 0, progress.total) * 100 / progress.total);
}

QString SizeText(const SlotProgress& progress) {
    if (progress.total < 0) {
        return {};
    }
    return QStringLiteral("／") + QString::number(progress.total) + QStringLiteral(" byte");
}

QString SockText(int slot, const QString& suffix) {
    // Slot 1 gives "Sock01:" and slot 12 "Sock12:".
    return QStringLiteral("Sock%1:").arg(slot, 2, 10, QChar('0')) + suffix;
}

StatusRows::StatusRows(QObject* parent) : QObject(parent) {
    for (int row = 1; row <= kRowCount; ++row) {
        At(row, Column::StateLabel) = {SockText(row, "(NONE)"), kBlack};
        At(row, Column::AITLabel) = {QStringLiteral("待機中"), kBlack};
        At(row, Column::ByteLabel) = {QStringLiteral("0 byte"), kBlack};
        At(row, Column::URLLabel) = {QStringLiteral("(NONE)"), kBlack};
    }
}

const StatusLabel& StatusRows::Label(int row, Column column) const {
    return rows_.at(row - 1).at(int(column));
}

StatusLabel& StatusRows::At(int row, Column column) {
    return rows_.at(row - 1).at(int(column));
}

void StatusRows::Set(int row, Column column, const QString& text, Rgb colour) {
    At(row, column) = {text, colour};
    emit LabelChanged(row, column);
}

void StatusRows::SetText(int row, Column column, const QString& text) {
    At(row, column).text = text;
    emit LabelChanged(row, column);
}

void StatusRows::SetState(int row, int state) {
    // States outside the kept range get a text made afresh, as they have no place in the array.
    if (state < 0 || state >= kKeptStates) {
        SetText(row, Column::StateLabel, SockText(row, QString::number(state)));
        return;
    }
    QString& text = stateTexts_.at(row - 1)[state];
    // A null string marks a text not made yet.
    if (text.isNull()) {
        text = SockText(row, QString::number(state));
    }
    SetText(row, Column::StateLabel, text);
}

void StatusRows::SetColour(int row, Column column, Rgb colour) {
    At(row, column).colour = colour;
    emit LabelChanged(row, column);
}

const SlotProgress& StatusRows::Progress(int row) const {
    return progress_.at(row - 1);
}

void StatusRows::SetProgress(int row, const SlotProgress& progress) {
    SlotProgress& shown = progress_.at(row - 1);
    // Polls may report the same progress again and again; without this, each would redraw the row.
    if (shown == progress) {
        return;
    }
    shown = progress;
    emit ProgressChanged(row);
}

}  // namespace transfer
