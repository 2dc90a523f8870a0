/*
 * Checks how ParseHeaderText turns a block of header text into the line list given to libcurl and
 * the agent string kept beside it.
 */
#include "platform/net/RequestOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using platform::ParseHeaderText;

namespace {

std::vector<std::string> SentLines(const platform::RequestHeaders& headers) {
    std::vector<std::string> lines;
    // An empty curl_slist is a null pointer, so no lines give an empty vector.
    for (const curl_slist* item = headers.lines.get(); item; item = item->next) {
        lines.emplace_back(item->data);
    }
    return lines;
}

}  // namespace

TEST(RequestOptions, EveryLineOfTheHeaderTextIsOneHeader) {
    const auto headers =
        ParseHeaderText("REFERER: http://r.example/\r\nUSER_AGENT: ぴこみけ\r\n\r\n");
    EXPECT_EQ(SentLines(headers),
              (std::vector<std::string>{"REFERER: http://r.example/", "USER_AGENT: ぴこみけ"}));
    EXPECT_EQ(headers.agent, "ぴこみけ");
}

TEST(RequestOptions, ALineBreakInsideALineNeverStartsAHeader) {
    // A stored referer or agent may hold a bare CR: the settings file's lines
    // end at LF only.
    const auto headers = ParseHeaderText(
        "REFERER:http://r.example/\rX-Injected: 1\r\nUSER_AGENT:agent\nHost: evil\r");
    // Only CR LF ends a line; a lone CR or LF becomes a blank.
    EXPECT_EQ(SentLines(headers),
              (std::vector<std::string>{"REFERER:http://r.example/ X-Injected: 1",
                                        "USER_AGENT:agent Host: evil "}));
    // The agent is trimmed, while its header line keeps the blank left by the final CR.
    EXPECT_EQ(headers.agent, "agent Host: evil");
}
