#include "crawl/DownloadHistory.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include "QStringPrinter.h"
#include "TempFolder.h"
#include "platform/core/LocaleText.h"

namespace {

class HistoryTest : public testing::Test {
  protected:
    void Write(const QString& text) { folder.Write("down.txt", platform::ToLocal(text)); }

    TempFolder folder;
    crawl::DownloadHistory history{folder.Path()};
};

TEST_F(HistoryTest, AnAddressIsOldWhenItContainsALine) {
    Write(
        "host.example\r\n"
        "\"http://quoted.example/a.jpg\"\r\n"
        "http://site.example/Photo.JPG\r\n"
        "\r\n"
        "\"\"\r\n"
        "/画像/\n"
        "last-line-without-end.zip");
    const struct {
        const char* address;
        bool isNew;
    } cases[] = {
        {"http://host.example/any/file.jpg", false},
        {"http://other.example/host.example.jpg", false},
        {"http://quoted.example/a.jpg", false},
        {"http://quoted.example/a.jpg?size=2", false},
        {"http://site.example/Photo.JPG", false},
        {"http://site.example/photo.jpg", true},  // other letter case
        {"http://HOST.EXAMPLE/x.jpg", true},
        {"http://jp.example/画像/1.png", false},
        {"http://jp.example/last-line-without-end.zip", false},
        {"http://new.example/b.png", true},
        {"http://new.example/0a8f.png", false},  // the advertising marker
        {"http://new.example/0A8F.png", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(history.IsNewLink(QString::fromUtf8(c.address)), c.isNew) << c.address;
    }
}

TEST_F(HistoryTest, WithoutAFileOnlyTheMarkerCounts) {
    EXPECT_TRUE(history.IsNewLink("http://host.example/a.jpg"));
    EXPECT_FALSE(history.IsNewLink("http://host.example/a8.jpg"));
    EXPECT_TRUE(history.IsNewLink("http://host.example/A8.jpg"));
}

TEST_F(HistoryTest, EveryChangeOfTheFileCountsAtTheNextCall) {
    const QString address = "http://host.example/a.jpg";
    const auto setModified = [&](const QDateTime& time) {
        QFile file(folder.File("down.txt"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    };
    const QDateTime time = QDateTime::currentDateTimeUtc().addSecs(-60);

    Write("other.example\r\n");
    EXPECT_TRUE(history.IsNewLink(address));
    Write("other.example\r\nhost.example\r\n");  // longer
    EXPECT_FALSE(history.IsNewLink(address));

    Write("aaaa.example\r\n");
    setModified(time);
    EXPECT_TRUE(history.IsNewLink(address));
    Write("host.example\r\n");  // same size
    setModified(time.addSecs(1));
    EXPECT_FALSE(history.IsNewLink(address));

    // Same size and times, but another file put in its place.
    folder.Write("replacement", platform::ToLocal("aaaa.example\r\n"));
    {
        QFile file(folder.File("replacement"));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time.addSecs(1), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::remove(folder.File("down.txt")));
    ASSERT_TRUE(QFile::rename(folder.File("replacement"), folder.File("down.txt")));
    EXPECT_TRUE(history.IsNewLink(address));

    Write("host.example\r\n");
    EXPECT_FALSE(history.IsNewLink(address));
    ASSERT_TRUE(QFile::remove(folder.File("down.txt")));
    EXPECT_TRUE(history.IsNewLink(address));
}

// The file is read a piece at a time. After an empty first line of one byte,
// every line of 14 characters and CR LF ends 16 bytes further on, so a CR
// ends each piece of a power-of-two size and its LF begins the next. One
// line is longer than any piece.
TEST_F(HistoryTest, LinesThatCrossTheEndOfAPieceAreWhole) {
    QByteArray lines = "\n";
    QStringList shortLines;
    for (int i = 0; i < 300000; ++i) {
        shortLines.append(QString("%1.example").arg(i, 6, 10, QChar('0')));
        lines += shortLines.back().toLatin1() + "\r\n";
    }
    const QByteArray longLine = "http://long.example/" + QByteArray(5000000, 'y') + "/end";
    lines += longLine + "\r\n" + "last.example";
    folder.Write("down.txt", lines);

    for (const QString& line : shortLines) {
        ASSERT_FALSE(history.IsNewLink("http://" + line + "/?")) << line.toStdString();
        ASSERT_TRUE(history.IsNewLink("http://x" + line.mid(1) + "/")) << line.toStdString();
    }
    EXPECT_FALSE(history.IsNewLink(QString::fromLatin1(longLine + "?")));
    EXPECT_TRUE(history.IsNewLink(QString::fromLatin1(longLine.chopped(1))));
    EXPECT_FALSE(history.IsNewLink("http://last.example/"));
}

}  // namespace

TEST_F(HistoryTest, AHistoryOfAMillionLinesIsSearchedWhole) {
    QByteArray lines;
    for (int i = 0; i < 1000000; ++i) {
        lines += "http://old.example/" + QByteArray::number(i) + ".jpg\r\n";
    }
    folder.Write("down.txt", lines);
    EXPECT_FALSE(history.IsNewLink("http://old.example/0.jpg"));
    EXPECT_FALSE(history.IsNewLink("http://old.example/999999.jpg"));
    EXPECT_FALSE(history.IsNewLink("http://old.example/123456.jpg?size=2"));
    EXPECT_TRUE(history.IsNewLink("http://old.example/1000000.jpeg"));
    EXPECT_TRUE(history.IsNewLink("http://new.example/1.jpg"));
}
