#include "platform/core/RowList.h"

#include <algorithm>

namespace platform {

RowList::RowList(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent),
      headers_(std::move(headers)),
      width_(std::max<qsizetype>(headers_.size(), 1)) {}

QString RowList::Text(int row, int column) const {
    const int length = lengths_.at(row - 1);
    return column >= 1 && column <= length ? cells_.at((row - 1) * width_ + column - 1) : QString();
}

QStringList RowList::Row(int row) const {
    return cells_.sliced((row - 1) * width_, lengths_.at(row - 1));
}

int RowList::Find(const QString& text, int column) const {
    if (column == 1) {
        if (!firstRowsValid_) {
            firstRows_.clear();
            for (int row = Count(); row >= 1; --row) {
                firstRows_.insert(Text(row), row);
            }
            firstRowsValid_ = true;
        }
        return firstRows_.value(text, 0);
    }
    for (int row = 1; row <= Count(); ++row) {
        if (Text(row, column) == text) {
            return row;
        }
    }
    return 0;
}

void RowList::Widen(qsizetype width) {
    QList<QString> cells;
    cells.reserve(lengths_.size() * width);
    for (qsizetype row = 0; row < lengths_.size(); ++row) {
        for (qsizetype column = 0; column < width; ++column) {
            cells.append(column < width_ ? cells_.at(row * width_ + column) : QString());
        }
    }
    cells_ = std::move(cells);
    width_ = width;
}

void RowList::Add(const QStringList& texts) {
    if (texts.size() > width_) {
        Widen(texts.size());
    }
    beginInsertRows({}, Count(), Count());
    cells_.append(texts);
    cells_.resize(cells_.size() + width_ - texts.size());
    lengths_.append(int(texts.size()));
    ++added_;
    if (firstRowsValid_) {
        const QString added = Text(Count());
        if (!firstRows_.contains(added)) {
            firstRows_.insert(added, Count());
        }
    }
    endInsertRows();
}

void RowList::SetText(int row, int column, const QString& text) {
    if (column > width_) {
        Widen(column);
    }
    int& length = lengths_[row - 1];
    length = std::max(length, column);
    cells_[(row - 1) * width_ + column - 1] = text;
    if (column == 1) {
        firstRowsValid_ = false;
    }
    const QModelIndex changed = index(row - 1, column - 1);
    emit dataChanged(changed, changed);
}

void RowList::Remove(int row) {
    beginRemoveRows({}, row - 1, row - 1);
    cells_.remove((row - 1) * width_, width_);
    lengths_.removeAt(row - 1);
    firstRowsValid_ = false;
    endRemoveRows();
}

void RowList::Clear() {
    beginResetModel();
    cells_.clear();
    lengths_.clear();
    firstRowsValid_ = false;
    endResetModel();
}

int RowList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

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
