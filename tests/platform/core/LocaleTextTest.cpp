/*
 * Converts text to the locale's charset and back, and holds the result against Qt's own encoder
 * for the charset that LocalCharsetName reports. The charset comes from the running environment,
 * so the expected bytes are computed, and fixed bytes are checked only when it is UTF-8.
 */
#include "platform/core/LocaleText.h"

#include <gtest/gtest.h>
#include <langinfo.h>

#include <QStringEncoder>

using platform::FromLocal;
using platform::LocalCharsetName;
using platform::ToLocal;

TEST(LocaleText, RoundTripsJapaneseAndAscii) {
    // QString() is null, but QString's == counts null and empty as equal, so either passes.
    for (const QString& text : {QStringLiteral("ぴこみけ"), QStringLiteral("News, daily"),
                                QStringLiteral("ギャラリー ＡＢＣ 漢字"), QString()}) {
        EXPECT_EQ(FromLocal(ToLocal(text)), text);
    }
}

// Whatever locale the test runs under, the text goes out in the charset
// named; under the C locale (ASCII) that is UTF-8.
TEST(LocaleText, UsesUtf8UnlessTheLocaleNamesAnotherCharset) {
    const QByteArray name = LocalCharsetName();
    ASSERT_FALSE(name.isEmpty());
    const QByteArray codeset = nl_langinfo(CODESET);
    if (codeset == "ANSI_X3.4-1968" || codeset.toUpper().startsWith("UTF")) {
        EXPECT_EQ(name, "UTF-8") << codeset.constData();
    }
    QStringEncoder encoder(name.constData());
    ASSERT_TRUE(encoder.isValid()) << name.constData();
    const QByteArray bytes = encoder.encode(QStringLiteral("ぴこみけ"));
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(ToLocal(QStringLiteral("ぴこみけ")), bytes);
    EXPECT_EQ(FromLocal(bytes), QStringLiteral("ぴこみけ"));
    if (name == "UTF-8") {
        // U+3074 takes three bytes in UTF-8: its bits split into 0011, 000001 and 110100, giving
        // E3 81 B4.
        EXPECT_EQ(ToLocal(QStringLiteral("ぴ")), QByteArray("\xe3\x81\xb4"));
        EXPECT_EQ(FromLocal("\xe3\x81\xb4"), QStringLiteral("ぴ"));
    }
}
