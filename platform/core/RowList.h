#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <cstdint>
#include <deque>

#include "platform/core/TextIndex.h"
#include "platform/core/TextTable.h"

namespace platform {

// An ordered list of rows of text columns, addressed by 1-based position as
// the program's list controls are; also a table model, so a view can show it.
// A row may hold fewer texts than there are columns: the missing ones read "".
// A row holds at most kMaxColumns texts; texts past them are not kept.
class RowList : public QAbstractTableModel {
    Q_OBJECT

  public:
    static constexpr int kMaxColumns = 0xffff;

    explicit RowList(QStringList headers, QObject* parent = nullptr);

    int Count() const { return int(lengths_.size()); }
    // Column 1 is the row's text; further columns are its sub-items.
    QString Text(int row, int column = 1) const;
    QStringList Row(int row) const;
    // 1-based position of the first row whose `column` equals `text`, or 0.
    int Find(const QString& text, int column = 1) const;

    void Add(const QStringList& texts);
    // Appends, for each row of the other list `rows` in order, the row of its
    // first `columns` texts, as Add of those texts would, sharing them.
    void AddRows(const RowList& rows, int columns);
    // How many rows Add appended since the list was made: the rows appended
    // after a moment are the last ones, as many as this grew (fewer when
    // some were removed).
    quint64 AddedCount() const { return added_; }
    void SetText(int row, int column, const QString& text);
    void Remove(int row);
    void Clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    qsizetype Stride() const { return width_ - 1; }
    // Makes every row `width` cells wide.
    void Widen(qsizetype width);
    // Ends the append of a row: keeps up the index of first rows.
    void Added();
    auto FirstTextOf() const {
        return [this](std::uint32_t row) { return QStringView(firsts_[row - 1]); };
    }

    QStringList headers_;
    // A list of a million rows would spend more on a list per row, or a
    // string per cell, than on its texts. So the rows are kept column-wise:
    // the first texts as they are (shared with whoever made them), every
    // further cell as the number of its text in `texts_` (a column such as
    // the page's name holds a few texts many times over), `Stride()` of them
    // to a row, and how many texts each row holds. Deques grow by blocks,
    // without a growing array's spare half, and give the first row back at
    // once, as the queue takes its rows from the front.
    std::deque<QString> firsts_;
    std::deque<std::uint32_t> others_;
    std::deque<std::uint16_t> lengths_;
    TextTable texts_;
    qsizetype width_;
    quint64 added_ = 0;
    // The first row of each column-1 text, kept up while rows are only
    // added, so that a list that grows to many rows is searched at once;
    // any other change drops it until the next search.
    mutable TextIndex firstRows_;
    mutable bool firstRowsValid_ = false;
};

}  // namespace platform
