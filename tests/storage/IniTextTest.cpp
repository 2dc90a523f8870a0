#include "storage/IniText.h"

#include <gtest/gtest.h>

#include "platform/core/LocaleText.h"

using storage::ini::ParsedText;

namespace {

std::string Find(const QByteArray& text, const char* section, const char* key) {
    const auto value =
        ParsedText(text).FindValue(QString::fromUtf8(section), QString::fromUtf8(key));
    return value ? value->toStdString() : "<missing>";
}

std::string Set(QByteArray text, const char* section, const char* key, const char* value) {
    ParsedText parsed(text);
    parsed.SetValue(QString::fromUtf8(section), QString::fromUtf8(key), QByteArray(value));
    return parsed.Text().toStdString();
}

}  // namespace

TEST(IniTextFind, FollowsProfileRules) {
    const QByteArray text = QByteArray(
                                "; comment=line\r\n"
                                "orphan=before any section\r\n"
                                "[CONF]\r\n"
                                "TIMEOUT =  25 \r\n"
                                "line without equals\r\n"
                                "TIMEOUT=second\r\n"
                                "[ Pics ]\n"
                                "URL=http://a.example/x?y=1\n"
                                "[conf]\r\n"
                                "AGENT=later duplicate\r\n") +
                            "[" + platform::ToLocal(QStringLiteral("ページ")) +
                            "]\r\n"
                            "INTERVAL=5";
    struct Case {
        const char* section;
        const char* key;
        std::string expected;
    };
    const Case cases[] = {
        {"CONF", "TIMEOUT", "25"},                  // blanks around the value dropped
        {"conf", "timeout", "25"},                  // names in any letter case
        {"CONF", "AGENT", "<missing>"},             // only the first section of a name is looked at
        {"Pics", "URL", "http://a.example/x?y=1"},  // blanks around a header name, "=" in a value
        {"pics", "url", "http://a.example/x?y=1"},
        {"ページ", "INTERVAL", "5"},  // no line end after the last line
        {"CONF", "line without equals", "<missing>"},
        {"", "orphan", "<missing>"},  // keys before the first header belong to no section
        {"NONE", "TIMEOUT", "<missing>"},
        {"; comment", "line", "<missing>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Find(text, c.section, c.key), c.expected) << c.section << "/" << c.key;
    }
}

TEST(IniTextFind, HeaderNameRunsToTheLastBracket) {
    const QByteArray text = "[http://[::1]:8080/a]\r\nREF=r\r\n";
    EXPECT_EQ(Find(text, "http://[::1]:8080/a", "REF"), "r");
}

TEST(IniTextFind, BinaryBytesAndNulAreOrdinaryCharacters) {
    QByteArray text("\xff\xfe\x00garbage\r\n[A]\r\nK=v\x00w\r\n", 25);
    EXPECT_EQ(ParsedText(text).FindValue("A", "K").value(), QByteArray("v\x00w", 3));
}

TEST(IniTextSet, ReplacesInPlaceAndKeepsEveryOtherByte) {
    const QByteArray text = "; keep\r\n[A]\r\nk = old \r\nother=1\n\r\n[B]\r\nk=b\r\n";
    EXPECT_EQ(Set(text, "a", "K", "new"), "; keep\r\n[A]\r\nk =new\r\nother=1\n\r\n[B]\r\nk=b\r\n");
}

TEST(IniTextSet, AppendsKeyAtTheEndOfItsSectionBeforeBlankLines) {
    const QByteArray text = "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n";
    EXPECT_EQ(Set(text, "A", "z", "3"), "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
    EXPECT_EQ(Set(text, "B", "z", "3"), "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\nz=3\r\n");
    EXPECT_EQ(Set("[A]", "A", "k", "v"), "[A]\r\nk=v\r\n");
}

TEST(IniTextSet, AppendsNewSectionAtTheEnd) {
    EXPECT_EQ(Set("", "CONF", "TIMEOUT", "10"), "[CONF]\r\nTIMEOUT=10\r\n");
    EXPECT_EQ(Set("[A]\r\nk=v", "B", "k", "w"), "[A]\r\nk=v\r\n[B]\r\nk=w\r\n");
}

TEST(IniTextSet, AWriteOfTheStoredValueChangesNothing) {
    ParsedText parsed("[A]\r\nk=v\r\nblank= \r\n");
    EXPECT_FALSE(parsed.SetValue("a", "K", "v"));
    EXPECT_TRUE(parsed.SetValue("A", "blank", ""));  // the blank is part of the stored value
    EXPECT_FALSE(parsed.SetValue("A", "blank", ""));
    EXPECT_EQ(parsed.Text(), "[A]\r\nk=v\r\nblank=\r\n");
}

// A changed text keeps its parse up to date instead of parsing itself again:
// after every write it must read, and take the next write, exactly as the
// same text parsed afresh.
TEST(IniTextSet, AChangedTextReadsAndWritesLikeItsFreshParse) {
    struct Write {
        const char* section;
        const char* key;
        const char* value;
    };
    const QByteArray starts[] = {
        "",
        "[A]",
        "[A]\r\nk=1",
        "top=1\r\n[A]\r\nk=1\r\n\r\n; note\r\n[B]\r\nk= 2 \r\n\r\n[a]\r\nk=3\n",
        "[B]\r\n[A]\r\n;k=0\r\n   \r\n[C]\r\nx=y",
    };
    // Into an unterminated last line first; later a value that closes a
    // bracket opened in its key turns a key line into a header.
    const Write writes[] = {
        {"A", "new", "v"},
        {"A", "k", "longer value"},
        {"B", "k", ""},
        {"C", "x", "z"},
        {"D", "k", "d"},
        {"A", "k", "s"},
        {"B", "m", "[x"},
        {"A", ";c", "hidden"},
        {"A", "p=q", "r"},
        {"A", "[k", "v]"},
        {"A", "[m", "open"},
        {"A", "[m", "shut]"},
        {"ページ", "URL", "http://例え.jp/"},
        {"ぺーじ", "k", "v"},
        {"A", "k", "last"},
    };
    const QList<QString> sections = {"A", "b", "C", "D", "k", "m=shut", "ページ", "ぺーじ", "x"};
    const QList<QString> keys = {"k", "new", "x", "m", "p", "p=q", ";c", "URL", "[k", "[m"};
    for (const QByteArray& start : starts) {
        ParsedText parsed(start);
        for (const Write& write : writes) {
            ParsedText fresh(parsed.Text());
            const bool changed = parsed.SetValue(QString::fromUtf8(write.section),
                                                 QString::fromUtf8(write.key), write.value);
            EXPECT_EQ(fresh.SetValue(QString::fromUtf8(write.section), QString::fromUtf8(write.key),
                                     write.value),
                      changed);
            ASSERT_EQ(parsed.Text(), fresh.Text()) << start.toStdString() << " " << write.key;
            const ParsedText reparsed(parsed.Text());
            for (const QString& section : sections) {
                for (const QString& key : keys) {
                    EXPECT_EQ(parsed.FindValue(section, key), reparsed.FindValue(section, key))
                        << parsed.Text().toStdString() << "\n[" << section.toStdString() << "] "
                        << key.toStdString();
                }
            }
        }
    }
}

TEST(IniTextRemove, RemovesEverySectionOfTheNameOnly) {
    ParsedText text("top\r\n[A]\r\nk=1\r\n;c\r\n[B]\r\nk=2\r\n[a]\r\nk=3\r\n");
    EXPECT_TRUE(text.RemoveSection("A"));
    EXPECT_EQ(text.Text().toStdString(), "top\r\n[B]\r\nk=2\r\n");
    EXPECT_FALSE(text.RemoveSection("missing"));
    EXPECT_EQ(text.Text().toStdString(), "top\r\n[B]\r\nk=2\r\n");
}

TEST(IniTextSet, OnlyBlanksAroundANameAreIgnored) {
    // A form feed, a vertical tab or an ideographic space at a name's end
    // belongs to the name, so the section that a write made is found again.
    for (const QString& name :
         {QStringLiteral("\fA"), QStringLiteral("A\v"), QStringLiteral("\u3000ページ")}) {
        ParsedText parsed("[A]\r\nk=1\r\n");
        EXPECT_TRUE(parsed.SetValue(name, "k", "2"));
        EXPECT_TRUE(parsed.SetValue(name, "k", "3"));
        EXPECT_EQ(parsed.Text(), "[A]\r\nk=1\r\n[" + platform::ToLocal(name) + "]\r\nk=3\r\n");
        EXPECT_EQ(parsed.FindValue(name, "k"), QByteArray("3"));
        EXPECT_EQ(parsed.FindValue("A", "k"), QByteArray("1"));
    }
    ParsedText text("[A]\r\nk=1\r\n");
    EXPECT_FALSE(text.RemoveSection("\nA"));
    EXPECT_TRUE(text.RemoveSection(" A\t"));
    EXPECT_EQ(text.Text(), "");
}
