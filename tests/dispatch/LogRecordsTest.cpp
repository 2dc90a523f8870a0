#include "dispatch/LogRecords.h"

#include <gtest/gtest.h>

using dispatch::FormatDuration;
using dispatch::IsStatus200;
using dispatch::RetryCount;

TEST(LogRecords, DurationHasFiveDigitsGroupedInThrees) {
    // The locale is passed in, so the separator does not depend on the machine. Zeros fill up to
    // five digits before grouping, so 7 gives 00,007, while 100000 simply grows longer.
    const QLocale english(QLocale::English);
    const std::pair<qint64, QString> cases[] = {
        {0, "00,000"},     {7, "00,007"},       {1234, "01,234"},
        {99999, "99,999"}, {100000, "100,000"}, {1234567, "1,234,567"},
    };
    for (const auto& [ms, text] : cases) {
        EXPECT_EQ(FormatDuration(ms, english), text) << ms;
    }
    EXPECT_EQ(FormatDuration(1234, QLocale(QLocale::German)), "01.234");
}

TEST(LogRecords, Status200IsReadFromTheStatusCodeField) {
    // The code must be a whole field of the first line: 2000 fails, and so does a 200 in a later
    // header. A bare line feed may end the line, a bare carriage return may not.
    const std::pair<QString, bool> cases[] = {
        {"HTTP/1.1 200 OK\r\nX: y\r\n\r\n", true},
        {"HTTP/1.0 200 OK\r\n", true},
        {"HTTP/2 200\r\n", true},
        {"HTTP/1.1 200\n", true},
        {"HTTP/1.1 200", true},
        {"  HTTP/1.1   200   OK\r\n", true},
        {"HTTP/1.1\r\n200 OK\r\n", false},
        {"HTTP/1.1 200\rX\r\n", false},
        {"FTP/1.1 200 OK\r\n", false},
        {"HTTP/1.1 404 Not Found\r\n", false},
        {"HTTP/1.1 2000 Odd\r\n", false},
        {"HTTP/1.1 302 Found\r\nX-Note: 200\r\n", false},
        {"", false},
        {"ERR:7\r\ncould not connect", false},
    };
    for (const auto& [header, is200] : cases) {
        EXPECT_EQ(IsStatus200(header), is200) << header.toStdString();
    }
}

TEST(LogRecords, RetrySettingOutsideTheSixteenBitRangeCountsAsTwo) {
    // Both ends of the range are kept and one step beyond either gives 2, as does text that is no
    // whole number.
    const std::pair<QString, int> cases[] = {
        {"2", 2},           {"0", 0},      {"5", 5},   {"32767", 32767}, {"32768", 2}, {"-1", -1},
        {"-32768", -32768}, {"-32769", 2}, {"abc", 2}, {"", 2},          {" 3 ", 3},   {"1.5", 2},
    };
    for (const auto& [setting, count] : cases) {
        EXPECT_EQ(RetryCount(setting), count) << setting.toStdString();
    }
}

// The reason sits in a TAB-separated record of its own line.
TEST(LogRecords, FailureReasonIsOneLineThatNamesTheKindOfFailure) {
    const std::pair<QString, QString> cases[] = {
        {"ERR:TimeOut", "タイムアウト（10秒）"},
        {"ERR:7\r\nFailed\tto\r\nconnect\n", "接続できませんでした（Failed to connect）"},
        {"ERR:28\r\n", "タイムアウト"},
        {"ERR:35752\r\nThe request could not be started",
         "転送できませんでした（35752: The request could not be started）"},
        {"ERR:odd", "転送できませんでした"},
    };
    for (const auto& [errorText, reason] : cases) {
        EXPECT_EQ(dispatch::FailureReason(errorText, 10), reason) << errorText.toStdString();
    }
}
