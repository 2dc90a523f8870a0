#include "registry/FieldChecks.h"

#include <gtest/gtest.h>

#include "QStringPrinter.h"

using registry::IsDecimalNumber;
using registry::IsFitPageName;

TEST(FieldChecks, DecimalNumbersWithSignFractionAndBlanks) {
    for (const char* number : {"5", "10", " 5 ", "\t7", "+2", "-1", "2.5", ".5", "5.", "007"}) {
        EXPECT_TRUE(IsDecimalNumber(QString::fromUtf8(number))) << number;
    }
    for (const char* other :
         {"", " ", "5x", "x5", ".", "+", "1e3", "1,000", "0x10", "5 5", "--1", "５", "5　"}) {
        EXPECT_FALSE(IsDecimalNumber(QString::fromUtf8(other))) << other;
    }
}

TEST(FieldChecks, PageNamesNeedFourCharactersAndNoFixedSection) {
    for (const char* fit : {"Pics", "News, daily", "ぴこみけ帳", "CONFIG", "NOTE", "Defaults"}) {
        EXPECT_TRUE(IsFitPageName(QString::fromUtf8(fit))) << fit;
    }
    for (const char* unfit : {"", "abc", "画像集", "CONF", "conf", "Connection", " NO ", "log\t",
                              "DEFAULT", "　Default"}) {
        EXPECT_FALSE(IsFitPageName(QString::fromUtf8(unfit))) << unfit;
    }
}
