#include "crawl/DownloadHistory.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "PrivateTmpfs.h"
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

// What the program remembers is a line like one the user writes: the address
// in quotes and CR LF, after every byte that was there before.
TEST_F(HistoryTest, ARememberedAddressIsAppendedAsOneQuotedLine) {
    const QByteArray handWritten = platform::ToLocal("host.example\r\n\"/画像/\"\r\nno-line-end");
    folder.Write("down.txt", handWritten);
    const QString first = "http://new.example/1.jpg";
    const QString second = QString::fromUtf8("http://new.example/写真.png");
    ASSERT_TRUE(history.IsNewLink(first));

    QString error;
    EXPECT_TRUE(history.Remember(first, &error)) << error.toStdString();
    EXPECT_TRUE(history.Remember(second, &error)) << error.toStdString();
    EXPECT_EQ(folder.Read("down.txt"), handWritten + "\r\n\"" + first.toLatin1() + "\"\r\n\"" +
                                           platform::ToLocal(second) + "\"\r\n");
    EXPECT_FALSE(history.IsNewLink(first));
    EXPECT_FALSE(history.IsNewLink(second + "?size=2"));
    EXPECT_FALSE(history.IsNewLink("http://host.example/x.jpg"));
    EXPECT_FALSE(history.IsNewLink("http://x.example/no-line-end"));
    EXPECT_TRUE(history.IsNewLink("http://new.example/2.jpg"));

    // A new history starts with the first remembered line.
    TempFolder other;
    crawl::DownloadHistory fresh(other.Path());
    EXPECT_TRUE(fresh.Remember(first));
    EXPECT_EQ(other.Read("down.txt"), "\"" + first.toLatin1() + "\"\r\n");
    EXPECT_FALSE(fresh.IsNewLink(first));
}

// The remembered lines join the ones read without a new read; a change the
// user makes in between is read, before and after the program's lines.
TEST_F(HistoryTest, RememberedLinesAndTheUsersChangesAllCount) {
    QByteArray lines;
    for (int i = 0; i < 2000; ++i) {
        lines += "http://old.example/" + QByteArray::number(i) + ".jpg\r\n";
    }
    folder.Write("down.txt", lines);
    const auto address = [](int i) { return QString("http://new.example/%1.jpg").arg(i); };
    ASSERT_FALSE(history.IsNewLink("http://old.example/7.jpg"));
    // Past 2000 lines appended, the file is read again instead.
    for (int i = 0; i < 2500; ++i) {
        ASSERT_TRUE(history.IsNewLink(address(i)));
        ASSERT_TRUE(history.Remember(address(i)));
        ASSERT_FALSE(history.IsNewLink(address(i))) << i;
        if (i % 97 == 0) {
            for (int j = 0; j <= i; j += 13) {
                ASSERT_FALSE(history.IsNewLink(address(j))) << i << " " << j;
            }
            ASSERT_TRUE(history.IsNewLink(address(i + 1)));
            ASSERT_TRUE(history.IsNewLink("http://new.example/" + QString::number(i) + ".png"));
        }
    }

    QFile file(folder.File("down.txt"));
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("by-hand.example\r\n");
    file.close();
    ASSERT_TRUE(history.Remember(address(5000)));
    EXPECT_FALSE(history.IsNewLink("http://by-hand.example/a.jpg"));
    EXPECT_FALSE(history.IsNewLink(address(5000)));

    Write("\"" + address(5000) + "\"\r\n");  // the user keeps one line only
    EXPECT_TRUE(history.IsNewLink(address(1)));
    EXPECT_TRUE(history.IsNewLink("http://old.example/7.jpg"));
    ASSERT_TRUE(history.Remember(address(1)));
    EXPECT_FALSE(history.IsNewLink(address(1)));
    EXPECT_FALSE(history.IsNewLink(address(5000)));
    EXPECT_TRUE(history.IsNewLink(address(2)));
}

// An address that would not match itself once read back is not written; a
// file that cannot be written says why.
TEST_F(HistoryTest, WhatCannotBeRememberedIsRefusedWithTheReason) {
    Write("keep.example\r\n");
    for (const QString& address : {QString("http://q.example/\"a\".jpg"),
                                   QString("http://q.example/a\r\nb.jpg"), QString()}) {
        QString error;
        EXPECT_FALSE(history.Remember(address, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(folder.Read("down.txt"), "keep.example\r\n");

    TempFolder other;
    ASSERT_TRUE(QDir(other.Path()).mkdir("down.txt"));
    crawl::DownloadHistory unwritable(other.Path());
    QString error;
    EXPECT_FALSE(unwritable.Remember("http://q.example/a.jpg", &error));
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EISDIR)));
    EXPECT_TRUE(unwritable.IsNewLink("http://q.example/a.jpg"));
}

// A line that the disk cannot take whole is cut off again: a piece of it
// would match every address that begins like the piece.
TEST(HistoryOnAFullDisk, ALineThatCannotBeWrittenWholeIsCutOffAndReported) {
    const TempFolder folder;
    const QString diskFolder = folder.File("disk");
    const PrivateTmpfs disk(diskFolder, 8);  // two pages
    if (!disk.Mounted()) {
        GTEST_SKIP() << "mounting a private tmpfs needs root";
    }
    const QString address = "http://1" + QString(6000, u'x') + ".jpg";
    for (const QByteArray& before : {QByteArray("host.example\r\n"), QByteArray("host.example")}) {
        QFile history(diskFolder + "/down.txt");
        ASSERT_TRUE(history.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(history.write(before), before.size());
        history.close();
        QFile filler(diskFolder + "/filler");
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Truncate));
        filler.write(QByteArray(8192, 'f'));  // takes the page that is left
        filler.close();

        crawl::DownloadHistory full(diskFolder);
        ASSERT_FALSE(full.IsNewLink("http://host.example/a.jpg"));
        QString error;
        EXPECT_FALSE(full.Remember(address, &error));
        EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
        ASSERT_TRUE(history.open(QIODevice::ReadOnly));
        EXPECT_EQ(history.readAll(), before);
        history.close();
        EXPECT_TRUE(full.IsNewLink("http://1.example/a.jpg"));
        EXPECT_TRUE(full.IsNewLink(address));
        EXPECT_FALSE(full.IsNewLink("http://host.example/a.jpg"));

        ASSERT_TRUE(filler.remove());
        EXPECT_TRUE(full.Remember(address, &error)) << error.toStdString();
        EXPECT_FALSE(full.IsNewLink(address));
        EXPECT_TRUE(full.IsNewLink("http://1.example/a.jpg"));
        ASSERT_TRUE(history.open(QIODevice::ReadOnly));
        EXPECT_EQ(history.readAll(),
                  QByteArray("host.example\r\n\"") + address.toLatin1() + "\"\r\n");
        history.close();
    }
}

// A file may still end in a piece of the program's line: written before
// lines were cut off again, or by a program killed midway. The piece opens
// a quote and never closes it; it is never matched, and the next line takes
// its place. Every other last line without an end is the user's and counts.
TEST(HistoryEndingInACutLine, ThePieceIsIgnoredAndReplacedByTheNextLine) {
    const QString next = "http://new.example/b.jpg";
    const struct {
        const char* text;
        const char* probe;
        bool probeIsNew;
        const char* afterNext;  // the file once `next` was remembered
    } cases[] = {
        {"host.example\r\n\"http://1", "http://1.example/a.jpg", true,
         "host.example\r\n\"http://new.example/b.jpg\"\r\n"},
        {"host.example\r\n\"http://cut.example/a.j", "http://cut.example/a.jpg", true,
         "host.example\r\n\"http://new.example/b.jpg\"\r\n"},
        {"\"", "http://1.example/a.jpg", true, "\"http://new.example/b.jpg\"\r\n"},
        {"\"http://whole.example/a.jpg\"", "http://whole.example/a.jpg", false,
         "\"http://whole.example/a.jpg\"\r\n\"http://new.example/b.jpg\"\r\n"},
        {"\"http://whole.example/a.jpg\"\r", "http://whole.example/a.jpg", false,
         "\"http://whole.example/a.jpg\"\r\n\"http://new.example/b.jpg\"\r\n"},
        {"plain.example", "http://plain.example/a.jpg", false,
         "plain.example\r\n\"http://new.example/b.jpg\"\r\n"},
    };
    for (const auto& c : cases) {
        const TempFolder folder;
        folder.Write("down.txt", c.text);
        crawl::DownloadHistory history(folder.Path());
        EXPECT_EQ(history.IsNewLink(c.probe), c.probeIsNew) << c.text;
        EXPECT_TRUE(history.Remember(next)) << c.text;
        EXPECT_EQ(folder.Read("down.txt"), c.afterNext) << c.text;
        EXPECT_EQ(history.IsNewLink(c.probe), c.probeIsNew) << c.text;
        EXPECT_FALSE(history.IsNewLink(next)) << c.text;
        crawl::DownloadHistory fresh(folder.Path());
        EXPECT_EQ(fresh.IsNewLink(c.probe), c.probeIsNew) << c.text;
    }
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
