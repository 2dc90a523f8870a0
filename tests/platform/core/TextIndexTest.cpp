#include "platform/core/TextIndex.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QStringList>
#include <random>

#include "platform/core/TextTable.h"

using platform::TextIndex;
using platform::TextTable;

namespace {

std::uint32_t OneHash(QStringView) {
    return 7;
}
// Lands on the last slot, so that every run wraps round the table's end.
std::uint32_t LastSlotHash(QStringView) {
    return 0xffffffff;
}
// Texts that differ only after their first four characters share a hash.
std::uint32_t PrefixHash(QStringView text) {
    return TextIndex::SeededHash(text.left(4));
}

}  // namespace

// Random adds, finds and removals, checked against a hash table, with hashes
// that put many texts on one slot, so that equal hashes must be told apart by
// the texts and every removal inside a run keeps the later texts found.
TEST(TextIndex, KeepsFindingEveryTextWhateverItsHash) {
    const struct {
        const char* name;
        TextIndex::Hash hash;
    } hashes[] = {{"one hash", OneHash},
                  {"last slot", LastSlotHash},
                  {"first four characters", PrefixHash},
                  {"seeded", TextIndex::SeededHash}};
    for (const auto& h : hashes) {
        SCOPED_TRACE(h.name);
        TextIndex index(h.hash);
        QStringList texts;  // number n is texts[n - 1]
        for (int i = 0; i < 600; ++i) {
            texts.append(QStringLiteral("http://a/%1.jpg").arg(i));
        }
        const auto textOf = [&texts](std::uint32_t number) {
            return QStringView(texts[number - 1]);
        };
        QHash<QString, std::uint32_t> held;
        std::mt19937 random(1);
        for (int step = 0; step < 6000; ++step) {
            const std::uint32_t number = random() % texts.size() + 1;
            const QString& text = texts[number - 1];
            if (random() % 3 == 0 && held.contains(text)) {
                index.Remove(text, number, textOf);
                held.remove(text);
            } else {
                ASSERT_EQ(index.FindOrAdd(text, number, textOf), held.value(text, number));
                held.insert(text, number);
            }
            if (step % 500 == 0) {
                for (std::uint32_t n = 1; n <= std::uint32_t(texts.size()); ++n) {
                    ASSERT_EQ(index.Find(texts[n - 1], textOf), held.value(texts[n - 1], 0))
                        << "step " << step << ", " << texts[n - 1].toStdString();
                }
            }
        }
        EXPECT_EQ(index.Find(QStringLiteral("http://a/none.jpg"), textOf), 0u);
        index.Clear();
        EXPECT_EQ(index.Find(texts[0], textOf), 0u);
    }
}

TEST(TextTable, KeepsEachTextOnceUntilItsLastCellLetsGo) {
    TextTable table;
    EXPECT_EQ(table.Acquire(QString()), 0u);
    const std::uint32_t empty = table.Acquire(QStringLiteral(""));
    EXPECT_NE(empty, 0u);  // "" is a text of its own, not the null text
    const std::uint32_t pics = table.Acquire(QStringLiteral("Pics"));
    EXPECT_EQ(table.Acquire(QStringLiteral("Pics")), pics);
    table.Use(pics);
    EXPECT_EQ(table.Text(pics), "Pics");

    table.Release(pics);
    table.Release(pics);
    EXPECT_EQ(table.Find(u"Pics"), pics);  // one cell holds it still
    table.Release(pics);
    EXPECT_EQ(table.Find(u"Pics"), 0u);
    const std::uint32_t other = table.Acquire(QStringLiteral("Other"));
    EXPECT_EQ(other, pics);  // the number is given again
    EXPECT_EQ(table.Text(other), "Other");
    EXPECT_EQ(table.Find(u""), empty);
}
