/*
 * Loads small files from a temporary folder and compares the whole resulting list, its order and
 * trailing empty entry included; a path that cannot be read must give the built-in list instead.
 */
#include "mainwindow/ExcludedDomainsFile.h"

#include <gtest/gtest.h>

#include <QDir>

#include "QStringPrinter.h"
#include "TempFolder.h"

using mainwindow::LoadExcludedDomains;

TEST(ExcludedDomainsFile, ReadsCommaSeparatedFieldsAndEndsWithAnEmptyEntry) {
    TempFolder folder;
    struct Case {
        QByteArray content;
        QStringList expected;
    };
    const Case cases[] = {
        {"a.example\r\nb.example,c.example\r\n", {"a.example", "b.example", "c.example", ""}},
        {"a.example\nb.example", {"a.example", "b.example", ""}},
        {"  spaced.example,\t\"quoted, with comma\"\r\n",
         {"spaced.example", "quoted, with comma", ""}},
        {"\"half", {"half", ""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        folder.Write("domains.txt", c.content);
        EXPECT_EQ(LoadExcludedDomains(folder.File("domains.txt")), c.expected) << c.content.data();
    }
}

// An empty but readable file gives an empty list, as the last case above shows; the built-in entry
// stands in for a file that cannot be read. A directory counts as one: it exists, but holds no
// text.
TEST(ExcludedDomainsFile, WithoutAReadableFileTheBuiltInEntryApplies) {
    TempFolder folder;
    ASSERT_TRUE(QDir(folder.Path()).mkdir("folder.txt"));
    for (const QString& path : {QString(), folder.File("missing.txt"), folder.File("folder.txt")}) {
        EXPECT_EQ(LoadExcludedDomains(path), QStringList{"a8.net"}) << path.toStdString();
    }
}
