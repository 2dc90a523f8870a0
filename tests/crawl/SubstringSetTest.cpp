#include "crawl/SubstringSet.h"

#include <gtest/gtest.h>

#include <random>

#include "QStringPrinter.h"

namespace {

using crawl::SubstringSet;

TEST(SubstringSet, FindsAnyTextOfTheSetInsideAText) {
    const SubstringSet set({"abcd", "bc", "host.example", "画像", "q", "", "abcd"});
    const struct {
        const char* text;
        bool found;
    } cases[] = {
        {"", false},
        {"abd", false},
        {"zbcz", true},  // inside the path of a longer text
        {"ab", false},
        {"http://host.example/a", true},
        {"http://host.exampl/a", false},
        {"HOST.EXAMPLE", false},
        {"/画像/1.jpg", true},
        {"/画/像", false},
        {"yyq", true},
        {"abcabcabd", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(set.FoundIn(QString::fromUtf8(c.text)), c.found) << c.text;
    }
    EXPECT_FALSE(SubstringSet().FoundIn(u"anything"));
    EXPECT_FALSE(SubstringSet({"", ""}).FoundIn(u"anything"));
}

// Against the plain definition, on random texts over a small alphabet, so
// that texts overlap, nest and share prefixes and suffixes in every way.
TEST(SubstringSet, AgreesWithTestingEveryTextInTurn) {
    std::mt19937 random(20240229);
    const auto randomText = [&](int maxLength) {
        const int length = std::uniform_int_distribution<int>(0, maxLength)(random);
        QString text;
        for (int i = 0; i < length; ++i) {
            // Includes a unit of a surrogate pair and one above it.
            static const char16_t alphabet[] = {u'a', u'b', u'c', 0xD83D, 0xFF01};
            text.append(QChar(alphabet[std::uniform_int_distribution<int>(0, 4)(random)]));
        }
        return text;
    };
    for (int round = 0; round < 300; ++round) {
        QStringList texts;
        const int count = std::uniform_int_distribution<int>(0, 8)(random);
        for (int i = 0; i < count; ++i) {
            texts.append(randomText(5));
        }
        const SubstringSet set(texts);
        for (int probe = 0; probe < 20; ++probe) {
            const QString text = randomText(12);
            bool expected = false;
            for (const QString& t : texts) {
                expected = expected || (!t.isEmpty() && text.contains(t));
            }
            ASSERT_EQ(set.FoundIn(text), expected)
                << texts.join('|').toStdString() << " in " << text.toStdString();
        }
    }
}

}  // namespace
