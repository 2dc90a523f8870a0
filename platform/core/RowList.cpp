/*
 * Keeps the rows in three parallel deques that grow and shrink together, and tells attached views
 * of the changes through the model signals. Text reads the cells back, and Row and data go through
 * it. A lookup in the first column uses an index that appending keeps up and other changes drop;
 * lookups in further columns scan the cells. Row positions are not checked, so callers pass 1 to
 * Count().
 */
#include "platform/core/RowList.h"

#include <algorithm>
#include <vector>

namespace platform {

// A width of at least 1 keeps Stride() from going negative when there are no headers.
RowList::RowList(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent),
      headers_(std::move(headers)),
      width_(std::clamp<qsizetype>(headers_.size(), 1, kMaxColumns)) {}

QString RowList::Text(int row, int column) const {
    const int length = lengths_[row - 1];
    if (column < 1 || column > length) {
        return {};
    }
    if (column == 1) {
        return firsts_[row - 1];
    }
    // With a width of 4 the stride is 3, so row 2, column 3 is cell 1 * 3 + 3 - 2 = 4.
    return texts_.Text(others_[(row - 1) * Stride() + column - 2]);
}

QStringList RowList::Row(int row) const {
    QStringList texts;
    const int length = lengths_[row - 1];
    texts.reserve(length);
    for (int column = 1; column <= length; ++column) {
        texts.append(Text(row, column));
    }
    return texts;
}

int RowList::Find(const QString& text, int column) const {
    if (column == 1) {
        if (!firstRowsValid_) {
            firstRows_.Clear();
            firstRows_.Reserve(firsts_.size(), FirstTextOf());
            for (int row = 1; row <= Count(); ++row) {
                // FindOrAdd keeps the number already held, so going upwards leaves the first row
                // of duplicates: "a", "b", "a" gives 1 for "a" and 2 for "b".
                firstRows_.FindOrAdd(firsts_[row - 1], std::uint32_t(row), FirstTextOf());
            }
            firstRowsValid_ = true;
        }
        return int(firstRows_.Find(text, FirstTextOf()));
    }
    // Every missing text reads "", so only an empty text needs the texts.
    const std::uint32_t wanted = text.isEmpty() ? 0 : texts_.Find(text);
    // A text the table does not hold is in no cell, which spares the scan.
    if (!text.isEmpty() && wanted == 0) {
        return 0;
    }
    for (int row = 1; row <= Count(); ++row) {
        if (column < 1 || column > lengths_[row - 1]) {
            if (text.isEmpty()) {
                return row;
            }
            continue;
        }
        const std::uint32_t cell = others_[(row - 1) * Stride() + column - 2];
        if (text.isEmpty() ? texts_.Text(cell).isEmpty() : cell == wanted) {
            return row;
        }
    }
    return 0;
}

// A new stride moves the cells of every row: from width 2 to 3, cells 5, 6 become 5, 0, 6, 0. The
// numbers move without being acquired or released, and width_ changes last because Stride() must
// still give the old layout during the copy.
void RowList::Widen(qsizetype width) {
    std::deque<std::uint32_t> cells;
    for (int row = 0; row < Count(); ++row) {
        for (qsizetype column = 0; column < width - 1; ++column) {
            cells.push_back(column < Stride() ? others_[row * Stride() + column] : 0);
        }
    }
    others_ = std::move(cells);
    width_ = width;
}

void RowList::Add(const QStringList& texts) {
    const qsizetype length = std::min<qsizetype>(texts.size(), kMaxColumns);
    if (length > width_) {
        Widen(length);
    }
    beginInsertRows({}, Count(), Count());
    firsts_.push_back(length >= 1 ? texts[0] : QString());
    // A short row is padded with 0 up to the full width, as cells are found by multiplying with
    // the stride.
    for (qsizetype column = 1; column < width_; ++column) {
        others_.push_back(column < length ? texts_.Acquire(texts[column]) : 0);
    }
    lengths_.push_back(std::uint16_t(length));
    Added();
    endInsertRows();
}

void RowList::AddRows(const RowList& rows, int columns) {
    const int count = rows.Count();
    columns = std::clamp(columns, 0, kMaxColumns);
    // Without rows, the last position given to beginInsertRows would lie before the first.
    if (count == 0) {
        return;
    }
    if (columns > width_) {
        Widen(columns);
    }
    // The number here of each number of `rows`' texts, once it is known.
    std::vector<std::uint32_t> numbers(rows.texts_.End(), 0);
    beginInsertRows({}, Count(), Count() + count - 1);
    for (int row = 1; row <= count; ++row) {
        const int length = std::min<int>(rows.lengths_[row - 1], columns);
        firsts_.push_back(length >= 1 ? rows.firsts_[row - 1] : QString());
        for (qsizetype column = 1; column < width_; ++column) {
            std::uint32_t number = 0;
            if (column < length) {
                const std::uint32_t theirs = rows.others_[(row - 1) * rows.Stride() + column - 1];
                std::uint32_t& ours = numbers[theirs];
                // Only the first meeting with a text looks it up; later ones add a use, since
                // Remove releases once per cell.
                if (ours == 0) {
                    ours = texts_.Acquire(rows.texts_.Text(theirs));
                } else {
                    texts_.Use(ours);
                }
                number = ours;
            }
            others_.push_back(number);
        }
        // As Add of `columns` texts: the ones past the row's end read "".
        lengths_.push_back(std::uint16_t(columns));
        Added();
    }
    endInsertRows();
}

// Runs after the row is in all deques, because it takes the last text and Count() as that row's.
void RowList::Added() {
    ++added_;
    if (firstRowsValid_) {
        firstRows_.FindOrAdd(firsts_.back(), std::uint32_t(Count()), FirstTextOf());
    }
}

void RowList::SetText(int row, int column, const QString& text) {
    if (column < 1 || column > kMaxColumns) {
        return;
    }
    if (column > width_) {
        Widen(column);
    }
    std::uint16_t& length = lengths_[row - 1];
    // Writing past a row's end lengthens it: column 4 of a row of one text makes its length 4,
    // with columns 2 and 3 reading "".
    length = std::max<std::uint16_t>(length, std::uint16_t(column));
    if (column == 1) {
        firsts_[row - 1] = text;
        firstRowsValid_ = false;
    } else {
        std::uint32_t& cell = others_[(row - 1) * Stride() + column - 2];
        // Acquired before the old one is released, so a text set again to itself stays in use
        // throughout.
        const std::uint32_t number = texts_.Acquire(text);
        texts_.Release(cell);
        cell = number;
    }
    const QModelIndex changed = index(row - 1, column - 1);
    emit dataChanged(changed, changed);
}

void RowList::Remove(int row) {
    beginRemoveRows({}, row - 1, row - 1);
    const auto cells = others_.begin() + (row - 1) * Stride();
    std::for_each(cells, cells + Stride(), [this](std::uint32_t cell) { texts_.Release(cell); });
    others_.erase(cells, cells + Stride());
    firsts_.erase(firsts_.begin() + (row - 1));
    lengths_.erase(lengths_.begin() + (row - 1));
    // The rows behind the removed one have moved down by one, so the index's numbers no longer
    // fit.
    firstRowsValid_ = false;
    endRemoveRows();
}

// Leaves added_ as it is, since that counts appends over the list's whole life.
void RowList::Clear() {
    beginResetModel();
    firsts_.clear();
    others_.clear();
    lengths_.clear();
    texts_.Clear();
    firstRowsValid_ = false;
    endResetModel();
}

int RowList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

// Follows the headers, not width_: texts in columns past the headers are kept but not offered to a
// view.
int RowList::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(headers_.size());
}

QVariant RowList::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) {
        return {};
    }
    return Text(index.row() + 1, index.column() + 1);
}

QVariant RowList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= headers_.size()) {
        return {};
    }
    return headers_.at(section);
}

}  // namespace platform
