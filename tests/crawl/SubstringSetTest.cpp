#include "crawl/SubstringSet.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <algorithm>
#include <random>

#include "QStringPrinter.h"

namespace {

using crawl::SubstringSet;

SubstringSet SetOf(const QStringList& lines, qsizetype reserved = 0) {
    SubstringSet::Builder builder(reserved);
    for (const QString& line : lines) {
        builder.Add(line);
    }
    return std::move(builder).Build();
}

// The same lines as SetOf, split between three sets that become one: the
// first lines, the last lines in one more builder, and an empty set.
SubstringSet MergedSetOf(const QStringList& lines) {
    const qsizetype half = lines.size() / 2;
    SubstringSet::Builder last;
    last.Add(SetOf({}));
    last.Add(SetOf(lines.mid(half)));
    SubstringSet::Builder builder;
    builder.Add(SetOf(lines.first(half)));
    builder.Add(std::move(last).Build());
    return std::move(builder).Build();
}

// The code units in hexadecimal, since many of the random ones do not print.
std::string Units(const QString& text) {
    std::string units;
    for (const QChar c : text) {
        units += QString::number(c.unicode(), 16).toStdString() + ' ';
    }
    return units;
}

TEST(SubstringSet, FindsAnyLineOfTheSetInsideAText) {
    const SubstringSet set = SetOf({"abcd", "bc", "host.example", "画像", "q", "", "abcd"});
    const struct {
        const char* text;
        bool found;
    } cases[] = {
        {"", false},
        {"abd", false},
        {"zbcz", true},  // inside a longer line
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
    EXPECT_FALSE(SetOf({}).FoundIn(u"anything"));
    EXPECT_FALSE(SetOf({"", ""}).FoundIn(u"anything"));
}

// Against the plain definition, on random lines over a small alphabet, so
// that lines repeat, start one another and overlap in every way. The units
// include both halves of a surrogate pair, units on either side of the line
// feed that ends a line inside the set, and the first and last unit.
TEST(SubstringSet, AgreesWithTestingEveryLineInTurn) {
    std::mt19937 random(20240229);
    const auto number = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::vector<char16_t> alphabet = {u'a',   u'b',   u'c',   0x0000, 0x0009,
                                      0x00E9, 0x3042, 0xD83D, 0xDE00, 0xFFFF};
    for (int round = 0; round < 600; ++round) {
        std::shuffle(alphabet.begin(), alphabet.end(), random);
        const int letters = number(2, int(alphabet.size()));
        const auto randomText = [&](int maxLength, bool withLineFeed) {
            QString text;
            for (int length = number(0, maxLength); text.size() < length;) {
                text.append(withLineFeed && number(0, 9) == 0
                                ? QChar(u'\n')
                                : QChar(alphabet[number(0, letters - 1)]));
            }
            return text;
        };
        QStringList lines;
        qsizetype units = 0;
        for (int count = number(0, round % 3 == 0 ? 300 : 12); lines.size() < count;) {
            lines.append(randomText(6, false));
            units += lines.back().size() + 1;
        }
        // Half of the sets grow beyond what their builder reserved; every
        // fifth is made of sets built apart.
        const SubstringSet set =
            round % 5 == 1 ? MergedSetOf(lines) : SetOf(lines, round % 2 == 0 ? units : 0);
        for (int probe = 0; probe < 40; ++probe) {
            const QString text = randomText(16, true);
            const bool expected = std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
                return !line.isEmpty() && text.contains(line);
            });
            ASSERT_EQ(set.FoundIn(text), expected) << "text: " << Units(text) << "lines: " << [&] {
                std::string all;
                for (const QString& line : lines) {
                    all += "| " + Units(line);
                }
                return all;
            }();
        }
    }
}

}  // namespace
