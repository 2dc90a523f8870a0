/*
 * Drives RowList through its own calls, where rows and columns count from one and Find gives 0 for
 * no match, and through Qt's table model interface, where both count from zero. Find is tried
 * after adding, removing, overwriting and clearing, since each can change which row is the first
 * equal one.
 */
#include "platform/core/RowList.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(list.Text(2, 7), "");
    EXPECT_EQ(list.Find("http://a/1.jpg"), 1);  // the first equal row
    EXPECT_EQ(list.Find("Other", 2), 3);
    EXPECT_EQ(list.Find("http://a/3.jpg"), 0);

    // Row 2 was added with one cell, so writing column 3 has to fill column 2 with an empty
    // string, even though the header names two columns.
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
    EXPECT_EQ(list.Find("b"), 0);
    for (const char* text : {"a", "b", "a", "c"}) {
        list.Add({text});
    }
    EXPECT_EQ(list.Find("a"), 1);
    list.Add({"d"});  // added after a search
    EXPECT_EQ(list.Find("d"), 5);
    list.Remove(1);  // b a c d
    EXPECT_EQ(list.Find("a"), 2);
    EXPECT_EQ(list.Find("d"), 4);
    list.SetText(1, 1, "c");  // c a c d
    EXPECT_EQ(list.Find("b"), 0);
    EXPECT_EQ(list.Find("c"), 1);
    // The search above has just found no b, and that answer must not outlive the Add: four rows
    // stand, so the new one is fifth.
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
    // Model index (0, 1) is the cell that Text(1, 2) addresses.
    EXPECT_EQ(list.data(list.index(0, 1)).toString(), "2");
    EXPECT_EQ(list.headerData(1, Qt::Horizontal).toString(), "残り");
}
