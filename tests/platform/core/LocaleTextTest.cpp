#include "platform/core/LocaleText.h"

#include <gtest/gtest.h>

using platform::FromLocal;
using platform::LocalCharsetName;
using platform::ToLocal;

TEST(LocaleText, RoundTripsJapaneseAndAscii) {
    for (const QString& text : {QStringLiteral("ぴこみけ"), QStringLiteral("News, daily"),
                                QStringLiteral("ギャラリー ＡＢＣ 漢字"), QString()}) {
        EXPECT_EQ(FromLocal(ToLocal(text)), text);
    }
}

TEST(LocaleText, UsesUtf8UnlessTheLocaleNamesAnotherCharset) {
    const QByteArray name = LocalCharsetName();
    ASSERT_FALSE(name.isEmpty());
    if (name == "UTF-8") {
        EXPECT_EQ(ToLocal(QStringLiteral("ぴ")), QByteArray("\xe3\x81\xb4"));
        EXPECT_EQ(FromLocal("\xe3\x81\xb4"), QStringLiteral("ぴ"));
    }
}
