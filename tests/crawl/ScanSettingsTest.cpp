/*
 * Checks the conversions from settings text to the values a scan uses: the list of file
 * extensions, the load bound in milliseconds and the time-out text shown for a page. Each is
 * called directly with good and bad text.
 */
#include "crawl/ScanSettings.h"

#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "storage/DefaultExtensions.h"

namespace {

TEST(ScanSettings, TheExtensionListIsSplitAtEverySingleBlank) {
    // The defaults, as the general settings dialog shows them too.
    EXPECT_EQ(crawl::ExtensionList(storage::kDefaultExtensions),
              (QStringList{"jpg", "jpe", "jpeg", "png", "wng",  "svg", "gif", "bmp",
                           "swf", "pdf", "mpg",  "mpe", "mpeg", "avi", "mid", "ogg",
                           "mp3", "zip", "lzh",  "cab", "rar",  "txt"}));
    // Blanks are not merged: the second of two in a row, or one at the end, gives an empty entry.
    EXPECT_EQ(crawl::ExtensionList("jpg  png "), (QStringList{"jpg", "", "png", ""}));
    EXPECT_EQ(crawl::ExtensionList(" zip"), (QStringList{"", "zip"}));
}

TEST(ScanSettings, TheLoadBoundIsAWholeNumberOfSecondsFrom1To32767) {
    const struct {
        const char* timeout;
        // Text outside the range or not a whole number falls back to 10 seconds.
        std::uint32_t ms;
    } cases[] = {{"1", 1000},      {"25", 25000},  {"32767", 32767000}, {"0", 10000}, {"-5", 10000},
                 {"32768", 10000}, {"2.5", 10000}, {"abc", 10000},      {"", 10000}};
    for (const auto& c : cases) {
        EXPECT_EQ(crawl::LoadBoundMs(c.timeout), c.ms) << c.timeout;
    }
}

TEST(ScanSettings, ThePagesTimeOutTextIsItsSixteenBitNumber) {
    const struct {
        const char* timeout;
        // Negative numbers are kept here, unlike in the load bound; beyond sixteen bits, as with
        // 32768 or -32769, the text becomes "10".
        const char* text;
    } cases[] = {{"60", "60"},       {"007", "7"},    {"-3", "-3"},
                 {"32767", "32767"}, {"32768", "10"}, {"-32769", "10"},
                 {"8.6", "10"},      {"abc", "10"},   {"", "10"}};
    for (const auto& c : cases) {
        EXPECT_EQ(crawl::PageTimeOutText(c.timeout), c.text) << c.timeout;
    }
}

}  // namespace
