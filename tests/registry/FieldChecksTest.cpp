/*
 * Tries the three field checks on texts that must pass and texts that must fail. The literals are
 * UTF-8 turned into QString, so full-width digits and spaces reach the checks as real characters.
 * A text that gets the wrong answer is printed with its expectation, which tells the entries of
 * one loop apart.
 */
#include "registry/FieldChecks.h"

#include <gtest/gtest.h>

#include <QUrl>

#include "QStringPrinter.h"

using registry::IsFitPageName;
using registry::IsIntervalMinutes;
using registry::IsWebAddress;

// Whole numbers the schedule reads as written, from 0 to 32767.
TEST(FieldChecks, IntervalsAreWholeNumbersFromZeroTo32767) {
    for (const char* whole :
         {"0", "10", "32767", " 5 ", "\t7", "+2", "007", "-0", "0000000000000000000000001"}) {
        EXPECT_TRUE(IsIntervalMinutes(QString::fromUtf8(whole))) << whole;
    }
    // 32768 is one past the limit. The last two hold a full-width digit and a full-width space,
    // both refused although a plain space around the number passes.
    for (const char* other :
         {"", " ", "1.5", "5.", ".5", "-1", "32768", "99999999999999999999", "abc", "5x", "x5", "+",
          "1e3", "1,000", "0x10", "5 5", "--1", "５", "5　"}) {
        EXPECT_FALSE(IsIntervalMinutes(QString::fromUtf8(other))) << other;
    }
}

TEST(FieldChecks, WebAddressesBeginWithHttpOrHttps) {
    for (const char* web : {"http://", "http://pics.example/", "https://secure.example/a?b=1",
                            "HTTP://PICS.EXAMPLE/", "Https://x.example/"}) {
        EXPECT_TRUE(IsWebAddress(QString::fromUtf8(web))) << web;
    }
    for (const char* other :
         {"", "conf", "CONF", "Default", "http", "http:", "http:/x", "https:x.example",
          " http://x.example/", "file:///etc/passwd", "ftp://x.example/", "javascript:alert(1)",
          "httpx://x.example/", "pics.example", "http://x.example/\r\n[CONF]"}) {
        EXPECT_FALSE(IsWebAddress(QString::fromUtf8(other))) << other;
    }
    // The page loader compares the scheme of the parsed address, which is
    // held in lower case: an address in capitals is loaded too.
    EXPECT_EQ(QUrl("HTTP://PICS.EXAMPLE/").scheme(), "http");
    EXPECT_EQ(QUrl("Https://x.example/").scheme(), "https");
}

TEST(FieldChecks, PageNamesNeedFourCharactersAndNoFixedSection) {
    for (const char* fit : {"Pics", "News, daily", "ぴこみけ帳", "CONFIG", "NOTE", "Defaults"}) {
        EXPECT_TRUE(IsFitPageName(QString::fromUtf8(fit))) << fit;
    }
    // The length counts characters, not bytes: 画像集 has three. Reserved names match in any letter
    // case and with spaces around them, but only as a whole, so CONFIG and NOTE pass above.
    for (const char* unfit : {"", "abc", "画像集", "CONF", "conf", "Connection", " NO ", "log\t",
                              "DEFAULT", "　Default"}) {
        EXPECT_FALSE(IsFitPageName(QString::fromUtf8(unfit))) << unfit;
    }
}
