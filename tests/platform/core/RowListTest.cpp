/*
 * Checks a list of text rows, numbered from one in both rows and columns, that also acts as a Qt
 * table model with zero-based indexes. The short tests trace single changes by hand, often
 * searching before a change and again after it, so that an answer left over from the earlier
 * search would show. The random test applies each change to the list and to a plain vector of
 * string lists, then compares the two in full.
 */
#include "platform/core/RowList.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using platform::RowList;

TEST(RowList, AddressesRowsFromOneAndReadsMissingColumnsAsEmpty) {
    RowList list({"URL", "Name"});
    list.Add({"http://a/1.jpg", "Pics"});
    list.Add({"http://a/2.jpg"});
    list.Add({"http://a/1.jpg", "Other"});
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Text(1), "http://a/1.jpg");
    EXPECT_EQ(list.Text(1, 2), "Pics");
    EXPECT_EQ(list.Text(2, 2), "");
    // Column 7 lies past the row and past both headers, and still reads as empty instead of
    // failing.
    EXPECT_EQ(list.Text(2, 7), "");
    EXPECT_EQ(list.Find("http://a/1.jpg"), 1);  // the first equal row
    EXPECT_EQ(list.Find("Other", 2), 3);
    EXPECT_EQ(list.Find("http://a/3.jpg"), 0);

    // Row 2 holds one text, so writing column 3 also fills column 2 with an empty text: the row
    // grows from one text to three, though there are only two headers.
    list.SetText(2, 3, "x");
    EXPECT_EQ(list.Row(2), (QStringList{"http://a/2.jpg", "", "x"}));
    list.Remove(1);
    EXPECT_EQ(list.Text(1), "http://a/2.jpg");
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

// Find keeps answering with the first equal row through every kind of change.
TEST(RowList, FindGivesTheFirstEqualRowAfterEveryChange) {
    RowList list({"URL"});
    // Rows count from one, so 0 is free to mean "not found", on an empty list too.
    EXPECT_EQ(list.Find("b"), 0);
    for (const char* text : {"a", "b", "a", "c"}) {
        list.Add({text});
    }
    EXPECT_EQ(list.Find("a"), 1);
    list.Add({"d"});  // added after a search
    EXPECT_EQ(list.Find("d"), 5);
    // Removing the first "a" moves the second from row 3 to row 2, and "d" from row 5 to row 4.
    list.Remove(1);  // b a c d
    EXPECT_EQ(list.Find("a"), 2);
    EXPECT_EQ(list.Find("d"), 4);
    // This overwrites the only "b" and puts a "c" above the one in row 3, so the first equal row
    // for "c" becomes 1.
    list.SetText(1, 1, "c");  // c a c d
    EXPECT_EQ(list.Find("b"), 0);
    EXPECT_EQ(list.Find("c"), 1);
    list.Add({"b"});
    EXPECT_EQ(list.Find("b"), 5);
    list.Clear();
    EXPECT_EQ(list.Find("c"), 0);
    list.Add({"c"});
    EXPECT_EQ(list.Find("c"), 1);
}

TEST(RowList, ServesAsATableModel) {
    RowList list({"URL", "残り"});
    int inserted = 0;
    QObject::connect(&list, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    list.Add({"http://a/", "2"});
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.columnCount(), 2);
    // Model indexes count from zero: index(0, 1) is the cell that Text(1, 2) names.
    EXPECT_EQ(list.data(list.index(0, 1)).toString(), "2");
    EXPECT_EQ(list.headerData(1, Qt::Horizontal).toString(), "残り");
}

namespace {

// The rows as plain lists of texts, as a list of rows reads them.
class PlainRows {
  public:
    // The row must exist, but a column outside it gives a null string, which compares equal to "".
    QString Text(int row, int column) const {
        const QStringList& texts = rows_.at(row - 1);
        return column >= 1 && column <= texts.size() ? texts.at(column - 1) : QString();
    }
    // Scans from the top, so the first equal row wins. A search for "" also stops at a row too
    // short to have the column.
    int Find(const QString& text, int column) const {
        for (int row = 1; row <= int(rows_.size()); ++row) {
            if (Text(row, column) == text) {
                return row;
            }
        }
        return 0;
    }
    // Pads a short row first: column 4 of a one-text row appends three empty texts and then
    // overwrites the last. The column must be at least 1.
    void SetText(int row, int column, const QString& text) {
        QStringList& texts = rows_.at(row - 1);
        while (texts.size() < column) {
            texts.append(QString());
        }
        texts[column - 1] = text;
    }
    std::vector<QStringList> rows_;
};

// A failed ASSERT returns only from this helper, so the caller has to look at HasFatalFailure
// itself.
void ExpectSameRows(const RowList& list, const PlainRows& plain, const QStringList& texts) {
    // The counts must agree first, since the loop below indexes the plain rows by the list's
    // count.
    ASSERT_EQ(list.Count(), int(plain.rows_.size()));
    for (int row = 1; row <= list.Count(); ++row) {
        ASSERT_EQ(list.Row(row), plain.rows_[row - 1]) << "row " << row;
        // The random test makes rows of at most four texts, so column 5 is past the end of each
        // one.
        for (int column = 1; column <= 5; ++column) {
            ASSERT_EQ(list.Text(row, column), plain.Text(row, column));
        }
    }
    for (const QString& text : texts) {
        for (int column = 1; column <= 4; ++column) {
            ASSERT_EQ(list.Find(text, column), plain.Find(text, column))
                << text.toStdString() << " in column " << column;
        }
    }
}

}  // namespace

// Random adds (shorter and longer than the headers), changes, removals
// anywhere, appends from another list and clears, with texts that repeat in
// every column: after each step every row, every text and every search
// reads as in lists of plain texts.
TEST(RowList, ReadsAsPlainRowsThroughEveryKindOfChange) {
    const QStringList texts{
        QString(), "", "Pics", "Other", "http://a/1.jpg", "http://a/2.jpg", "http://a/1.jph", "3"};
    // The fixed seed repeats the same steps on every run, so the step number in a failure's trace
    // is enough to find it again.
    std::mt19937 random(7);
    const auto anyText = [&] { return texts[random() % texts.size()]; };
    RowList list({"URL", "Name"});
    PlainRows plain;
    RowList other({"URL", "Name", "Where"});
    PlainRows otherPlain;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        const unsigned choice = random() % 100;
        // An empty list takes this branch whatever the choice, because the change and removal
        // branches take a remainder by the row count, which must not be zero.
        if (choice < 45 || plain.rows_.empty()) {
            QStringList row;
            for (unsigned i = random() % 5; i > 0; --i) {
                row.append(anyText());
            }
            // The test on choice must match the one for the plain rows below, or a list and its
            // plain copy drift apart.
            RowList& into = choice % 4 == 0 ? other : list;
            into.Add(row);
            (choice % 4 == 0 ? otherPlain : plain).rows_.push_back(row);
        } else if (choice < 70) {
            const int row = int(random() % plain.rows_.size()) + 1;
            const int column = int(random() % 4) + 1;
            const QString text = anyText();
            list.SetText(row, column, text);
            plain.SetText(row, column, text);
        } else if (choice < 92) {
            const int row = int(random() % plain.rows_.size()) + 1;
            list.Remove(row);
            plain.rows_.erase(plain.rows_.begin() + (row - 1));
        } else if (choice < 97) {
            // With 0 columns the appended rows hold no texts; with 3 they run one past this list's
            // own headers.
            const int columns = int(random() % 4);
            list.AddRows(other, columns);
            for (int row = 1; row <= int(otherPlain.rows_.size()); ++row) {
                QStringList taken;
                for (int column = 1; column <= columns; ++column) {
                    taken.append(otherPlain.Text(row, column));
                }
                plain.rows_.push_back(taken);
            }
        } else {
            list.Clear();
            plain.rows_.clear();
        }
        ExpectSameRows(list, plain, texts);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// The queue takes the candidates' rows in one append: the texts are the
// candidates' own, the view hears of the rows at once and the filter counts
// them as added.
TEST(RowList, AddRowsAppendsTheOtherListsRowsSharingTheirTexts) {
    RowList candidates({"URL", "Name"});
    candidates.Add({"http://a/1.jpg", "Pics"});
    candidates.Add({"http://a/2.jpg"});
    candidates.Add({"http://a/3.jpg", "Pics", "more"});
    RowList queue({"URL", "Name"});
    queue.Add({"http://a/0.jpg", "Earlier"});
    EXPECT_EQ(queue.Find("http://a/2.jpg"), 0);  // searched before the append
    std::vector<std::pair<int, int>> inserted;
    QObject::connect(
        &queue, &QAbstractItemModel::rowsInserted,
        [&](const QModelIndex&, int first, int last) { inserted.emplace_back(first, last); });

    queue.AddRows(candidates, 2);
    // The three rows arrive in one signal, as zero-based rows 1 to 3 behind the existing row 0.
    EXPECT_EQ(inserted, (std::vector<std::pair<int, int>>{{1, 3}}));
    EXPECT_EQ(queue.AddedCount(), 4u);
    // Two columns are asked for, so the one-text candidate is padded with "", and the third
    // candidate loses its "more".
    EXPECT_EQ(queue.Row(3), (QStringList{"http://a/2.jpg", ""}));
    EXPECT_EQ(queue.Row(4), (QStringList{"http://a/3.jpg", "Pics"}));
    EXPECT_EQ(queue.Find("http://a/2.jpg"), 3);
    EXPECT_EQ(queue.Find("Pics", 2), 2);
    // Comparing the data pointers proves that both lists share one buffer, which equal characters
    // alone would not.
    EXPECT_EQ(queue.Text(2).constData(), candidates.Text(1).constData());
    EXPECT_EQ(queue.Text(4, 2).constData(), candidates.Text(3, 2).constData());
}

// A row may run past the headers and past 255 columns; the other rows keep
// their texts and read "" out there.
TEST(RowList, RowsWiderThanTheHeadersKeepEveryText) {
    RowList list({"URL"});
    list.Add({"http://a/1.jpg"});
    QStringList wide;
    for (int i = 1; i <= 300; ++i) {
        wide.append(QString::number(i % 7));
    }
    list.Add(wide);
    // Only row 1 grows, to 400 texts; row 2 keeps its 300.
    list.SetText(1, 400, "far");
    EXPECT_EQ(list.Row(2), wide);
    // 300 % 7 is 6, as 42 * 7 is 294.
    EXPECT_EQ(list.Text(2, 300), "6");
    EXPECT_EQ(list.Text(2, 301), "");
    EXPECT_EQ(list.Row(1).size(), 400);
    EXPECT_EQ(list.Text(1), "http://a/1.jpg");
    EXPECT_EQ(list.Text(1, 400), "far");
    EXPECT_EQ(list.Find("far", 400), 1);
    EXPECT_EQ(list.Find("6", 300), 2);
    // Row 1 was filled with empty texts up to column 399, so it is the first match for "" here.
    EXPECT_EQ(list.Find("", 300), 1);
}
