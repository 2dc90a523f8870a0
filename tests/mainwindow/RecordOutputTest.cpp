#include "mainwindow/RecordOutput.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/core/EventLoop.h"

namespace {

// A stream whose written bytes the test reads back.
struct Stream {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::tmpfile(), &std::fclose};

    std::string Written() const {
        std::string text;
        std::rewind(file.get());
        char chunk[256];
        while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, file.get())) {
            text.append(chunk, n);
        }
        std::fseek(file.get(), 0, SEEK_END);
        return text;
    }
};

TEST(RecordOutput, WritesOnlyWholeLinesAndTheLinesOfABurstTogetherWithinTheGap) {
    Stream stream;
    ASSERT_NE(stream.file, nullptr);
    {
        mainwindow::RecordOutput records(stream.file.get(), 200);
        records.Add("2027/01/03 ok ");
        EXPECT_EQ(stream.Written(), "");
        // The first line after a quiet spell goes at once.
        records.Add("a.jpg\r\n2027/01/03 ");
        EXPECT_EQ(stream.Written(), "2027/01/03 ok a.jpg\r\n");

        // Those that follow within the gap wait for it, without more input,
        // and the line not ended yet stays held.
        QElapsedTimer waited;
        waited.start();
        records.Add("ok b.jpg\r\n");
        records.Add("2027/01/03 ok c.jpg\r\n2027/01/03 ok");
        EXPECT_EQ(stream.Written(), "2027/01/03 ok a.jpg\r\n");
        ASSERT_TRUE(platform::WaitUntil([&] { return stream.Written().size() > 21; }, 5000));
        EXPECT_GE(waited.elapsed(), 150);
        EXPECT_EQ(stream.Written(),
                  "2027/01/03 ok a.jpg\r\n2027/01/03 ok b.jpg\r\n2027/01/03 ok c.jpg\r\n");

        // A message that must come after the records writes them first.
        records.Add(" d.jpg\r\n");
        records.WriteLines();
        EXPECT_EQ(stream.Written().substr(63), "2027/01/03 ok d.jpg\r\n");
        records.Add("cut");
    }
    // The end writes what is left, a line not ended too.
    EXPECT_EQ(stream.Written().substr(84), "cut");
}

}  // namespace
