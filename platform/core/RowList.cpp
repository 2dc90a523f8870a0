/*
 * Keeps a table of texts whose callers count rows and columns from 1, while Qt's model calls and
 * the stored lists count from 0. Changes go through the matching model notifications, so attached
 * views follow them. Searches in column 1 use a hash built on demand; other columns are scanned
 * row by row.
 */
#include "platform/core/RowList.h"

namespace platform {

RowList::RowList(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)) {}

QString RowList::Text(int row, int column) const {
    // The row must exist; only the column is checked.
    const QStringList& texts = rows_.at(row - 1);
    return column >= 1 && column <= texts.size() ? texts.at(column - 1) : QString();
}

int RowList::Find(const QString& text, int column) const {
    if (column == 1) {
        if (!firstRowsValid_) {
            firstRows_.clear();
            // Runs from the last row up so that the lowest position overwrites later duplicates:
            // for "a", "b", "a" the hash ends with "a" at 1, not 3.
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

void RowList::Add(const QStringList& texts) {
    beginInsertRows({}, Count(), Count());
    rows_.append(texts);
    ++added_;
    if (firstRowsValid_) {
        const QString added = Text(Count());
        // An equal text already in the hash sits in an earlier row, which must stay the answer.
        if (!firstRows_.contains(added)) {
            firstRows_.insert(added, Count());
        }
    }
    endInsertRows();
}

void RowList::SetText(int row, int column, const QString& text) {
    QStringList& texts = rows_[row - 1];
    // Pads a short row with empty texts: setting column 3 of a one-text row first grows it to
    // three.
    while (texts.size() < column) {
        texts.append(QString());
    }
    texts[column - 1] = text;
    if (column == 1) {
        firstRowsValid_ = false;
    }
    const QModelIndex changed = index(row - 1, column - 1);
    emit dataChanged(changed, changed);
}

void RowList::Remove(int row) {
    beginRemoveRows({}, row - 1, row - 1);
    rows_.removeAt(row - 1);
    // Later rows move up by one, so their stored positions no longer hold.
    firstRowsValid_ = false;
    endRemoveRows();
}

void RowList::Clear() {
    beginResetModel();
    // The count of added rows is left as it is, since it only ever grows.
    rows_.clear();
    firstRowsValid_ = false;
    endResetModel();
}

int RowList::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children in a flat table.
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
