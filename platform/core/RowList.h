#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QStringList>

namespace platform {

// An ordered list of rows of text columns, addressed by 1-based position as
// the program's list controls are; also a table model, so a view can show it.
// A row may hold fewer texts than there are columns: the missing ones read "".
class RowList : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit RowList(QStringList headers, QObject* parent = nullptr);

    int Count() const { return int(lengths_.size()); }
    // Column 1 is the row's text; further columns are its sub-items.
    QString Text(int row, int column = 1) const;
    QStringList Row(int row) const;
    // 1-based position of the first row whose `column` equals `text`, or 0.
    int Find(const QString& text, int column = 1) const;

    void Add(const QStringList& texts);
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
    // Makes every row `width` cells wide.
    void Widen(qsizetype width);

    QStringList headers_;
    // The rows' texts one after another, `width_` cells to a row (a list of
    // a million rows would spend more on a list per row than on its texts),
    // and how many texts each row holds.
    QList<QString> cells_;
    QList<int> lengths_;
    qsizetype width_;
    quint64 added_ = 0;
    // The first row of each column-1 text, kept up while rows are only
    // added, so that a list that grows to many rows is searched at once;
    // any other change drops it until the next search.
    mutable QHash<QString, int> firstRows_;
    mutable bool firstRowsValid_ = false;
};

}  // namespace platform
