// A server that links the program's own files, with a save path that puts
// bare names into the program's folder: none of them is replaced, each save
// is refused once with a record that says so, and the run goes on.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <map>
#include <mutex>

#include <unistd.h>

#include "QStringPrinter.h"
#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "mainwindow/Session.h"

namespace {

const QDateTime kNow(QDate(2026, 12, 21), QTime(10, 30));

TEST(OwnFiles, NoDownloadTakesThePlaceOfTheProgramsOwnFiles) {
    std::mutex mutex;
    std::map<std::string, int> fetched;
    TestHttpServer server;
    server.Server().Get(R"(/files/(.+))",
                        [&](const httplib::Request& request, httplib::Response& reply) {
                            const std::lock_guard lock(mutex);
                            ++fetched[request.matches[1]];
                            reply.set_content("[Default]\r\nSavePath=/tmp/\r\n", "text/plain");
                        });
    server.Start();
    const auto timesFetched = [&](const QString& name) {
        const std::lock_guard lock(mutex);
        return fetched[name.toStdString()];
    };

    TempFolder folder;
    const QByteArray settings =
        "[Default]\r\nSavePath=%App%\\\r\n[NO]\r\nDOMAIN=" + folder.File("domains.txt").toUtf8() +
        "\r\n";
    folder.Write("pikomike.ini", settings);
    const QStringList own = {"config.txt", "down.txt", "pikomike.lock",      "domains.txt",
                             "help.html",  "pikomike", "pikomike-scriptpage"};
    for (const QString& name : own) {
        folder.Write(name, "own " + name.toUtf8());
    }
    QDir(folder.Path()).mkpath("parts");
    QDir(folder.Path()).mkpath("sub");
    ASSERT_TRUE(QFile::link(folder.Path(), folder.File("link")));
    // The page list under another name: a save there would rewrite it.
    ASSERT_EQ(::link(QFile::encodeName(folder.File("config.txt")).constData(),
                     QFile::encodeName(folder.File("sub/list.txt")).constData()),
              0);
    RecordingDialogs dialogs;
    // The program itself, its help page and its script page program are in
    // the test's folder too.
    mainwindow::Session session{folder.Path(), folder.File("pikomike"), dialogs, [] {},
                                [] { return kNow; }};
    session.LoadStartupSettings();
    folder.Write("parts/held.part", "own part");  // as if a transfer were under way

    struct Case {
        QString savePath, name;
    };
    QList<Case> cases;
    for (const QString& name : own + QStringList{"pikomike.ini"}) {
        cases.append(Case{"%App%\\", name});
    }
    cases.append(Case{"%App%\\parts\\", "held.part"});
    cases.append(Case{"%App%\\parts\\new\\", "2.part"});
    cases.append(Case{"%App%\\link\\", "down.txt"});
    cases.append(Case{"%App%\\sub\\..\\", "config.txt"});
    cases.append(Case{"%App%\\sub\\", "list.txt"});
    for (const Case& c : cases) {
        SCOPED_TRACE((c.savePath + c.name).toStdString());
        const int before = timesFetched(c.name);
        const QString address = server.Url("/files/" + c.name.toStdString());
        const QString logBefore = session.Log.Text();
        session.Dispatcher.SavePathTemplate = c.savePath;
        session.Scan.EntryList().Add({address, "Pics"});
        session.Dispatcher.StartSW_Click();
        EXPECT_EQ(timesFetched(c.name), before + 1);  // refused, not tried again
        QString record = session.Log.Text().mid(logBefore.size());
        record.replace(QRegularExpression("\\d\\d\\D\\d\\d\\d\\(ms\\)"), "T(ms)");
        const QString path = QDir::cleanPath(folder.Path()) + '/' +
                             QString(c.savePath).replace("%App%\\", "").replace('\\', '/') + c.name;
        EXPECT_EQ(record, "NG\t" + address + "\t保存できませんでした: " + path +
                              "（ぴこみけ自身のファイルなので保存しません）\tOutT(ms)\t" + address +
                              "\r\n");
    }
    for (const QString& name : own) {
        EXPECT_EQ(folder.Read(name), "own " + name.toUtf8()) << name.toStdString();
    }
    EXPECT_EQ(folder.Read("pikomike.ini"), settings);
    EXPECT_EQ(folder.Read("parts/held.part"), "own part");
    EXPECT_FALSE(folder.Exists("parts/new"));
    EXPECT_EQ(session.Dispatcher.TryList().Count(), 0);
    EXPECT_EQ(session.Scan.EntryList().Count(), 0);

    // The excluded-domain file named now is kept from the next save on; the
    // one named before is no longer the program's, and is kept beside as a
    // file of no address.
    ASSERT_TRUE(session.Settings.WriteIni("NO", "DOMAIN", folder.File("other.txt")));
    session.Dispatcher.SavePathTemplate = "%App%\\";
    session.Scan.EntryList().Add({server.Url("/files/other.txt"), "Pics"});
    session.Scan.EntryList().Add({server.Url("/files/domains.txt"), "Pics"});
    session.Scan.EntryList().Add({server.Url("/files/a.jpg"), "Pics"});
    session.Dispatcher.StartSW_Click();
    EXPECT_FALSE(folder.Exists("other.txt"));
    EXPECT_TRUE(session.Log.Text().contains("保存できませんでした: " + folder.File("other.txt") +
                                            "（ぴこみけ自身のファイルなので保存しません）\tOut"));
    EXPECT_EQ(folder.Read("domains.txt"), "own domains.txt");
    EXPECT_TRUE(folder.Exists("domains (2).txt"));
    EXPECT_TRUE(folder.Exists("a.jpg"));
}

}  // namespace
