#include "dispatch/Dispatcher.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <tuple>

#include <sys/xattr.h>

#include "PrivateTmpfs.h"
#include "ScriptedServer.h"
#include "SlowFilesServer.h"
#include "TempFolder.h"
#include "TestAuthority.h"
#include "TestHttpServer.h"
#include "UntrustedTlsServer.h"
#include "dispatch/ActivityLog.h"
#include "dispatch/LogRecords.h"
#include "platform/core/EventLoop.h"
#include "platform/core/Tick.h"
#include "platform/net/CurlMulti.h"
#include "platform/net/Inet.h"
#include "storage/SettingsFile.h"
#include "transfer/TransferEngine.h"

namespace {

const QDateTime kNow(QDate(2026, 12, 21), QTime(10, 30));
// The reason in the record of a transfer whose connection the server reset.
const QString kResetReason = "受信できませんでした（Recv failure: Connection reset by peer）";

// The attribute `name` of the file at `path`; empty when it has none.
QByteArray Attribute(const QString& path, const char* name) {
    QByteArray value(4096, '\0');
    const ssize_t size =
        ::getxattr(QFile::encodeName(path).constData(), name, value.data(), value.size());
    return size < 0 ? QByteArray() : value.left(size);
}

// Whether files in `folder` can carry user attributes.
bool KeepsUserAttributes(const QString& folder) {
    QFile probe(folder + "/.probe");
    probe.open(QIODevice::WriteOnly);
    const bool kept =
        ::setxattr(QFile::encodeName(probe.fileName()).constData(), "user.probe", "1", 1, 0) == 0;
    probe.remove();
    return kept;
}

// Serves "<version> of <path>" for every path, the version set by the test.
// No connection is kept alive, so the server stops at once while the
// fixture's engine still holds its connections.
struct VersionedFiles {
    VersionedFiles() {
        server.Server().set_keep_alive_max_count(1);
        server.Server().Get(
            R"(/(.*))", [this](const httplib::Request& request, httplib::Response& response) {
                response.set_content(
                    std::to_string(version.load()) + " of " + std::string(request.matches[1]),
                    "image/jpeg");
            });
        server.Start();
    }
    TestHttpServer server;
    std::atomic<int> version = 1;
};

class DispatcherTest : public testing::Test {
  protected:
    DispatcherTest() {
        server.Server().Get(
            R"(/files/(.*))", [](const httplib::Request& request, httplib::Response& response) {
                const std::string name = request.matches[1];
                if (name == "missing.jpg") {
                    response.status = 404;
                    response.set_content("no such file", "text/plain");
                    return;
                }
                response.set_content(name == "empty.txt" ? std::string() : "bytes of " + name,
                                     "application/octet-stream");
            });
        server.Server().Get("/slow.jpg", [](const httplib::Request&, httplib::Response& response) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            response.set_content("slow", "image/jpeg");
        });
        server.Start();
    }

    // Runs one dispatch of the given queue rows (address, page name).
    void Run(const QList<QStringList>& rows) {
        for (const QStringList& row : rows) {
            entryList.Add(row);
        }
        dispatcher.StartSW_Click();
    }
    QString Url(const QString& path) const { return server.Url(path.toStdString()); }

    TempFolder folder;
    TestHttpServer server;
    // Started by the tests that fetch over TLS; here, so that the engine's
    // connections to them close first.
    TestAuthority authority;
    TestAuthority otherAuthority{"another test CA"};
    TestHttpsServer trustedServer{authority};
    TestHttpsServer otherServer{otherAuthority};
    storage::SettingsFile settings{folder.Path(), "pikomike"};
    platform::CurlMulti multi;
    platform::RowList linkOrigins{{"", "", ""}};
    transfer::TransferEngine engine{settings, multi, linkOrigins, folder.File("parts/")};
    platform::RowList entryList{{"URL"}};
    platform::RowList candidates{{"URL", "Name"}};
    QString timeOutText = "10";
    std::int32_t minuteCount = 0;
    dispatch::ActivityLog log;
    dispatch::Dispatcher dispatcher{engine,     settings,      entryList,
                                    candidates, timeOutText,   minuteCount,
                                    log,        folder.Path(), [] { return kNow; }};
};

}  // namespace

TEST_F(DispatcherTest, SavesStatus200BodiesAndLogsEveryRecordShape) {
    const QString ok = Url("/files/a.jpg");
    const QString missing = Url("/files/missing.jpg");
    Run({{ok, "Pics"}, {missing, "Pics"}});
    EXPECT_EQ(folder.Read("12_21a.jpg"), "bytes of a.jpg");
    EXPECT_FALSE(folder.Exists("12_21missing.jpg"));
    // Durations vary; compare the records with them blanked out.
    QString text = log.Text();
    text.replace(QRegularExpression("\\d\\d\\D\\d\\d\\d\\(ms\\)"), "T(ms)");
    const QStringList records = text.split("\r\n", Qt::SkipEmptyParts);
    EXPECT_TRUE(records.contains("ok\tok\tT(ms)\t" + ok)) << text.toStdString();
    EXPECT_TRUE(records.contains("ok\t" + missing + "\tSize=1.1 404T(ms)\t" + missing))
        << text.toStdString();
    EXPECT_EQ(entryList.Count(), 0);
    EXPECT_FALSE(dispatcher.Running());
}

// Every finished transfer is told with its page, while its record is being
// written: a piece appended then comes before the record's time.
TEST_F(DispatcherTest, EveryFinishedTransferIsToldWithItsPageInsideItsRecord) {
    settings.WriteIni("CONF", "RETRY", "0");
    using dispatch::Outcome;
    using Told = std::tuple<Outcome, QString, QString>;
    std::vector<Told> told;
    dispatcher.SetOutcomeReport([&](Outcome outcome, const QString& address, const QString& page) {
        told.emplace_back(outcome, address, page);
        log.Append("<told>");
    });
    ScriptedServer resetting("", ScriptedServer::End::Reset);
    const QString ok = Url("/files/a.jpg");
    const QString missing = Url("/files/missing.jpg");
    const QString failing = resetting.Url("/b.jpg");
    Run({{" " + ok + " ", "Pics"}, {missing, "News"}, {failing, "Ads"}});
    std::vector<Told> expected = {{Outcome::Saved, ok, "Pics"},
                                  {Outcome::Failed, missing, "News"},
                                  {Outcome::Failed, failing, "Ads"},
                                  {Outcome::GivenUp, failing, "Ads"}};
    std::sort(told.begin(), told.end());  // the transfers end in any order
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(told, expected);
    QString text = log.Text();
    text.replace(QRegularExpression("\\d\\d\\D\\d\\d\\d\\(ms\\)"), "T(ms)");
    const QStringList records = text.split("\r\n", Qt::SkipEmptyParts);
    EXPECT_TRUE(records.contains("ok\tok\t<told>T(ms)\t" + ok)) << text.toStdString();
    EXPECT_TRUE(records.contains("ok\t" + missing + "\tSize=1.1 404<told>T(ms)\t" + missing));
    EXPECT_TRUE(
        records.contains("NG\t" + failing + "\t" + kResetReason + "\tOut<told>T(ms)\t" + failing));
}

TEST_F(DispatcherTest, OverTlsOnlyTheServerOfTheTrustedAuthorityFileIsSavedAndTheOtherIsToldWhy) {
    settings.WriteIni("CONF", "RETRY", "0");
    ASSERT_TRUE(authority.WritePem(folder.File("ca.pem")));
    ASSERT_TRUE(settings.WriteIni("CONNECTION", "CAFILE", folder.File("ca.pem")));
    engine.EngineInit();  // as the press of start does: the slots take the settings
    for (TestHttpsServer* each : {&trustedServer, &otherServer}) {
        each->Server().Get("/trusted.jpg",
                           [](const httplib::Request&, httplib::Response& response) {
                               response.set_content("bytes over TLS", "image/jpeg");
                           });
        each->Start();
    }
    const QString trusted = trustedServer.Url("/trusted.jpg");
    const QString other = otherServer.Url("/trusted.jpg");
    Run({{trusted, "Pics"}, {other, "Pics"}});
    EXPECT_EQ(folder.Read("12_21trusted.jpg"), "bytes over TLS");
    EXPECT_FALSE(folder.Exists("12_21trusted (2).jpg"));
    EXPECT_TRUE(log.Text().contains("ok\tok\t")) << log.Text().toStdString();
    EXPECT_TRUE(log.Text().contains("NG\t" + other +
                                    "\t証明書を確かめられませんでした（SSL certificate problem: "
                                    "unable to get local issuer certificate）"))
        << log.Text().toStdString();
}

TEST_F(DispatcherTest, TransportFailuresAreRetriedThenGivenUp) {
    ScriptedServer resetting("", ScriptedServer::End::Reset);
    const QString address = resetting.Url("/b.jpg");
    Run({{address, "Pics"}});
    EXPECT_EQ(resetting.accepted.load(), 4);  // RETRY unset: 2 retries beyond the first two
    const QString prefix = "NG\t" + address + "\t" + kResetReason + "\t";
    const QString tail = dispatch::FormatDuration(0) + "(ms)\t" + address + "\r\n";
    EXPECT_EQ(log.Text(), prefix + "Retryに追加　残り:2\r\n" + tail + prefix + "Retry:1\r\n" +
                              tail + prefix + "Retry:0\r\n" + tail + prefix + "Out" + tail);
    EXPECT_EQ(dispatcher.TryList().Count(), 0);  // given up: a later scan starts afresh
    EXPECT_EQ(entryList.Count(), 0);
}

// The field between the address and the retry text says why the transfer
// failed, the same at every try: one line, in the record's TAB-separated
// shape, for faults of real servers.
TEST_F(DispatcherTest, AFailedRecordSaysWhyTheTransferFailed) {
    settings.WriteIni("CONF", "RETRY", "0");
    timeOutText = "1";
    TestHttpServer closed;
    closed.Start();
    const QString refused = closed.Url("/gone.jpg");
    closed.Stop();
    ScriptedServer silent("", ScriptedServer::End::Stall);
    ScriptedServer resetting("", ScriptedServer::End::Reset);
    ScriptedServer twoLengths(
        "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 5\r\n\r\nabc",
        ScriptedServer::End::Close);
    const UntrustedTlsServer untrusted;
    const std::pair<QString, QString> cases[] = {
        {refused, "接続できませんでした（Failed to connect to 127\\.0\\.0\\.1 port \\d+.*）"},
        {silent.Url("/silent.jpg"), "タイムアウト（No data received for more than 1 s）"},
        {resetting.Url("/reset.jpg"), kResetReason},
        {twoLengths.Url("/lengths.jpg"),
         "応答が正しくありません（HTTP/1\\.1 200 OK: Content-Length disagrees or is no number: "
         "Content-Length: 5）"},
        {untrusted.Url("/untrusted.jpg"),
         "証明書を確かめられませんでした（SSL certificate problem: self[- ]signed certificate）"},
    };
    for (const auto& [address, reason] : cases) {
        SCOPED_TRACE(address.toStdString());
        log.Clear();
        Run({{address, "Pics"}});
        const QString field = "NG\t" + QRegularExpression::escape(address) + "\t" + reason + "\t";
        const QString tail = dispatch::FormatDuration(0) + "\\(ms\\)\t" +
                             QRegularExpression::escape(address) + "\r\n";
        const QRegularExpression records("^" + field + "Retryに追加　残り:0\r\n" + tail + field +
                                         "Out" + tail + "$");
        EXPECT_TRUE(records.match(log.Text()).hasMatch()) << log.Text().toStdString();
    }
}

// With one slot two failing addresses take turns, so the first is given up
// while the second is still queued: the second keeps its own retries, and a
// later run starts the first with fresh ones.
TEST_F(DispatcherTest, GivingUpAnAddressLeavesTheOthersQueuedAndALaterRunStartsItAfresh) {
    ASSERT_TRUE(settings.WriteIni("CONNECTION", "NUM", "1"));
    transfer::TransferEngine oneSlot{settings, multi, linkOrigins, folder.File("parts/")};
    dispatch::Dispatcher oneSlotDispatcher{oneSlot,    settings,      entryList,
                                           candidates, timeOutText,   minuteCount,
                                           log,        folder.Path(), [] { return kNow; }};
    ScriptedServer resetting("", ScriptedServer::End::Reset);
    const QString first = resetting.Url("/d.jpg");
    const QString second = resetting.Url("/e.jpg");
    entryList.Add({first, "Pics"});
    entryList.Add({second, "Pics"});
    oneSlotDispatcher.StartSW_Click();
    EXPECT_EQ(resetting.accepted.load(), 8);
    EXPECT_EQ(log.Text().count("\tOut"), 2);
    EXPECT_TRUE(log.Text().contains(kResetReason + "\tOut" + dispatch::FormatDuration(0) +
                                    "(ms)\t" + second));

    entryList.Add({first, "Pics"});
    oneSlotDispatcher.StartSW_Click();
    EXPECT_EQ(resetting.accepted.load(), 12);
    EXPECT_EQ(log.Text().count("Retryに追加　残り:2"), 3);
    EXPECT_EQ(oneSlotDispatcher.TryList().Count(), 0);
}

// RETRY of 0, or below 0 (still a 16-bit whole number), gives up at the
// second failure.
TEST_F(DispatcherTest, RetryOfZeroOrBelowFetchesTwice) {
    for (const char* retry : {"0", "-1"}) {
        SCOPED_TRACE(retry);
        settings.WriteIni("CONF", "RETRY", retry);
        ScriptedServer resetting("", ScriptedServer::End::Reset);
        const QString address = resetting.Url("/c.jpg");
        Run({{address, "Pics"}});
        EXPECT_EQ(resetting.accepted.load(), 2);
        const QString prefix = "NG\t" + address + "\t" + kResetReason + "\t";
        const QString tail = dispatch::FormatDuration(0) + "(ms)\t" + address + "\r\n";
        EXPECT_TRUE(log.Text().endsWith(prefix + "Retryに追加　残り:" + retry + "\r\n" + tail +
                                        prefix + "Out" + tail))
            << log.Text().toStdString();
        EXPECT_EQ(dispatcher.TryList().Count(), 0);
    }
}

TEST_F(DispatcherTest, FileNamesAndTitlesFollowTheTemplate) {
    dispatcher.SavePathTemplate = "%App%\\%Year%\\%Title%\\";
    Run({{Url("/files/"), "Gallery %Day%"},
         {Url("/files/q.jpg?size=2"), "Gallery %Day%"},
         {Url("/files/empty.txt"), "a/b"},
         {"abc", "too short"}});
    EXPECT_EQ(folder.Read("2026/Gallery %Day%/index.html"), "bytes of ");
    EXPECT_EQ(folder.Read("2026/Gallery %Day%/q.jpg?size=2"), "bytes of q.jpg");
    EXPECT_TRUE(folder.Exists("2026/a／b/empty.txt"));
    EXPECT_EQ(QFileInfo(folder.File("2026/a／b/empty.txt")).size(), 0);
    EXPECT_EQ(entryList.Count(), 0);  // the short row was dropped, not left at the head
}

TEST_F(DispatcherTest, AFailedSaveIsLoggedAndTheRunGoesOn) {
    folder.Write("blocked", "a file, not a folder");
    dispatcher.SavePathTemplate = "%App%\\blocked\\";
    int failed = 0;
    dispatcher.SetOutcomeReport([&](dispatch::Outcome outcome, const QString&, const QString&) {
        failed += outcome == dispatch::Outcome::Failed;
    });
    Run({{Url("/files/x.jpg"), "Pics"}, {Url("/files/y.jpg"), "Pics"}});
    EXPECT_EQ(failed, 2);
    const QString text = log.Text();
    EXPECT_EQ(text.count("保存できませんでした: "), 2) << text.toStdString();
    EXPECT_TRUE(text.contains(folder.Path() + "blocked/x.jpg"));
    EXPECT_EQ(folder.Read("blocked"), "a file, not a folder");
}

// Two addresses of one file name are both kept: whichever ends first gets the
// name, the other the name with " (2)", each file carrying its address and
// referer. A file that came from no address (the user's) is kept too, and
// an address saved again replaces only its own file.
TEST_F(DispatcherTest, FilesOfOneNameFromOtherAddressesAreKeptBesideEachOther) {
    if (!KeepsUserAttributes(folder.Path())) {
        GTEST_SKIP() << "the temporary folder keeps no user attributes";
    }
    VersionedFiles files;
    const QString first = files.server.Url("/sub1/img.jpg");
    const QString second = files.server.Url("/sub2/img.jpg");
    const QString mine = files.server.Url("/x/mine.jpg");
    const QString page = "http://pages.example/gallery.html";
    linkOrigins.Add({first, "Pics", page});
    linkOrigins.Add({second, "Pics", page});
    folder.Write("12_21mine.jpg", "the user's own");
    Run({{first, "Pics"}, {second, "Pics"}, {mine, "Pics"}});

    const QStringList names = {"12_21img.jpg", "12_21img (2).jpg"};
    EXPECT_EQ(
        QDir(folder.Path()).entryList({"*.jpg"}, QDir::Files | QDir::Hidden),
        (QStringList{"12_21img (2).jpg", "12_21img.jpg", "12_21mine (2).jpg", "12_21mine.jpg"}));
    EXPECT_EQ(folder.Read("12_21mine.jpg"), "the user's own");
    EXPECT_EQ(folder.Read("12_21mine (2).jpg"), "1 of x/mine.jpg");
    EXPECT_EQ(Attribute(folder.File("12_21mine (2).jpg"), "user.xdg.origin.url"), mine.toUtf8());
    QString ofSecond;
    for (const QString& name : names) {
        const QByteArray origin = Attribute(folder.File(name), "user.xdg.origin.url");
        ASSERT_TRUE(origin == first.toUtf8() || origin == second.toUtf8()) << name.toStdString();
        EXPECT_EQ(folder.Read(name),
                  origin == first.toUtf8() ? "1 of sub1/img.jpg" : "1 of sub2/img.jpg");
        EXPECT_EQ(Attribute(folder.File(name), "user.xdg.referrer.url"), page.toUtf8());
        if (origin == second.toUtf8()) {
            ofSecond = name;
        }
    }
    ASSERT_FALSE(ofSecond.isEmpty());
    EXPECT_EQ(log.Text().count("ok\tok\t"), 3) << log.Text().toStdString();

    files.version = 2;
    Run({{second, "Pics"}});
    EXPECT_EQ(folder.Read(ofSecond), "2 of sub2/img.jpg");
    EXPECT_EQ(folder.Read(names[ofSecond == names[0] ? 1 : 0]), "1 of sub1/img.jpg");
    EXPECT_FALSE(folder.Exists("12_21img (3).jpg"));
}

// On a file system without user attributes (ramfs) the program remembers
// which address it saved each file from while it runs: the second address
// of a name still goes beside the first, and an address saved again replaces
// its own file. A file it did not save in this run is replaced, as it always
// was. The bodies cross from the part folder's file system and leave nothing
// behind.
TEST_F(DispatcherTest, WithoutUserAttributesTheRunTellsWhoseFileIsWhose) {
    const PrivateTmpfs saved(folder.File("saved"), 1024, false, 0, "ramfs");
    if (!saved.Mounted()) {
        GTEST_SKIP() << "mounting a private ramfs needs root";
    }
    ASSERT_FALSE(KeepsUserAttributes(folder.File("saved")));
    folder.Write("saved/old.jpg", "from before");
    VersionedFiles files;
    const QString first = files.server.Url("/sub1/img.jpg");
    const QString second = files.server.Url("/sub2/img.jpg");
    const QString old = files.server.Url("/old.jpg");
    ASSERT_TRUE(settings.WriteIni("CONNECTION", "NUM", "1"));  // first ends first
    transfer::TransferEngine oneSlot{settings, multi, linkOrigins, folder.File("parts/")};
    dispatch::Dispatcher oneSlotDispatcher{oneSlot,    settings,      entryList,
                                           candidates, timeOutText,   minuteCount,
                                           log,        folder.Path(), [] { return kNow; }};
    oneSlotDispatcher.SavePathTemplate = "%App%\\saved\\";
    const auto run = [&](const QList<QStringList>& rows) {
        for (const QStringList& row : rows) {
            entryList.Add(row);
        }
        oneSlotDispatcher.StartSW_Click();
    };
    run({{first, "Pics"}, {second, "Pics"}, {old, "Pics"}});
    EXPECT_EQ(folder.Read("saved/img.jpg"), "1 of sub1/img.jpg");
    EXPECT_EQ(folder.Read("saved/img (2).jpg"), "1 of sub2/img.jpg");
    EXPECT_EQ(folder.Read("saved/old.jpg"), "1 of old.jpg");

    files.version = 2;
    run({{second, "Pics"}, {first, "Pics"}});
    EXPECT_EQ(folder.Read("saved/img.jpg"), "2 of sub1/img.jpg");
    EXPECT_EQ(folder.Read("saved/img (2).jpg"), "2 of sub2/img.jpg");
    EXPECT_EQ(QDir(folder.File("saved")).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"img (2).jpg", "img.jpg", "old.jpg"}));
    EXPECT_EQ(QDir(folder.File("parts")).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(log.Text().count("ok\tok\t"), 5) << log.Text().toStdString();
}

// Bodies are written to the part-file folder as they arrive, here a tmpfs of
// 1 MiB, another file system than the save folder's. A body too large for it
// is a failed transfer, retried and given up, that leaves no part file; the
// next body crosses to the save folder whole, and the run goes on. One slot,
// so the two never share the space.
TEST_F(DispatcherTest, ABodyTheDiskCannotHoldFailsAndTheNextCrossesFileSystemsWhole) {
    const PrivateTmpfs parts(folder.File("parts"), 1024);
    if (!parts.Mounted()) {
        GTEST_SKIP() << "mounting a private tmpfs needs root";
    }
    const auto bytesOf = [](int size) {
        std::string body(std::size_t(size), '\0');
        for (int i = 0; i < size; ++i) {
            body[std::size_t(i)] = char(i * 7 % 251);
        }
        return body;
    };
    TestHttpServer sized;
    sized.Server().Get(
        R"(/(\d+)\.jpg)", [&](const httplib::Request& request, httplib::Response& response) {
            response.set_content(bytesOf(std::stoi(request.matches[1])), "image/jpeg");
        });
    sized.Start();
    ASSERT_TRUE(settings.WriteIni("CONNECTION", "NUM", "1"));
    transfer::TransferEngine oneSlot{settings, multi, linkOrigins, folder.File("parts/")};
    dispatch::Dispatcher oneSlotDispatcher{oneSlot,    settings,      entryList,
                                           candidates, timeOutText,   minuteCount,
                                           log,        folder.Path(), [] { return kNow; }};
    oneSlotDispatcher.SavePathTemplate = "%App%\\saved\\";
    const QString tooLarge = sized.Url("/3000000.jpg");
    const QString fits = sized.Url("/700000.jpg");
    entryList.Add({tooLarge, "Pics"});
    entryList.Add({fits, "Pics"});
    oneSlotDispatcher.StartSW_Click();

    const QString text = log.Text();
    const QString full =
        "NG\t" + QRegularExpression::escape(tooLarge) +
        "\t本文を書き込めませんでした（HTTP/1\\.1 200 OK: Cannot write the body to " +
        QRegularExpression::escape(folder.File("parts/")) +
        "\\d+\\.part: " + std::strerror(ENOSPC) + "）\t";
    EXPECT_TRUE(text.contains(QRegularExpression(full + "Retryに追加　残り:2\r\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(full + "Out"))) << text.toStdString();
    EXPECT_TRUE(text.contains("ok\tok\t")) << text.toStdString();
    EXPECT_EQ(QDir(folder.File("saved")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"700000.jpg"});
    EXPECT_EQ(folder.Read("saved/700000.jpg").toStdString(), bytesOf(700000));
    EXPECT_EQ(QDir(folder.File("parts")).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(DispatcherTest, EndOfRunResetsTheEngineClearsCandidatesAndWrapsTheMinuteCount) {
    candidates.Add({Url("/files/a.jpg"), "Pics"});
    minuteCount = 100001;
    Run({});
    EXPECT_EQ(candidates.Count(), 0);
    EXPECT_EQ(minuteCount, 0);
    minuteCount = 100000;
    Run({});
    EXPECT_EQ(minuteCount, 100000);
    EXPECT_EQ(engine.Tout, 10);
}

TEST_F(DispatcherTest, ASecondCallDuringARunReturnsAndTheRunTakesItsRows) {
    int nested = 0;
    QObject::connect(&log, &dispatch::ActivityLog::Changed, [&] {
        if (nested++ == 0) {
            entryList.Add({Url("/files/late.jpg"), "Pics"});
            dispatcher.StartSW_Click();  // returns at once, leaving the row queued
            EXPECT_EQ(entryList.Count(), 1);
        }
    });
    Run({{Url("/slow.jpg"), "Pics"}});
    EXPECT_EQ(folder.Read("12_21slow.jpg"), "slow");
    EXPECT_EQ(folder.Read("12_21late.jpg"), "bytes of late.jpg");
}

// Addresses a page may hold that are no web addresses: none is fetched, none
// saves a file, and traversal in a title or an address stays in its folder.
TEST_F(DispatcherTest, OnlyWebAddressesAreFetchedAndNothingSavesOutsideItsFolder) {
    TempFolder outside;
    outside.Write("secret.jpg", "not to be copied");
    ScriptedServer listener("", ScriptedServer::End::Reset);  // counts any connection made
    const QString port = listener.Url("").mid(QStringLiteral("http://127.0.0.1:").size());
    settings.WriteIni("CONF", "RETRY", "0");
    Run({{"file://" + outside.File("secret.jpg"), "Pics"},
         {"ftp://127.0.0.1:" + port + "/x.jpg", "Pics"},
         {"javascript:alert(1)//x.jpg", "Pics"},
         {"data:image/jpeg;base64,AAAA/x.jpg", "Pics"}});
    EXPECT_EQ(listener.accepted, 0);
    // Each is refused as any failed transfer is: tried, then retried once.
    EXPECT_EQ(log.Text().count("NG\t"), 8) << log.Text().toStdString();
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files), QStringList{"pikomike.ini"});

    dispatcher.SavePathTemplate = "%App%\\saved\\%Title%\\";
    QDir(folder.Path()).mkdir("saved");
    Run({{Url("/files/..%2F..%2Fup.jpg"), "../.."},
         {Url("/files/a.jpg"), ".."},
         {Url("/files/b.jpg"), "x/../../.."},
         {Url("/files/%2e%2e"), "%2e%2e"}});
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files), QStringList{"pikomike.ini"});
    const QString inside = QDir(folder.File("saved")).canonicalPath() + '/';
    QStringList saved;
    QDirIterator it(folder.File("saved"), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QFileInfo(it.next()).canonicalFilePath();
        EXPECT_TRUE(path.startsWith(inside)) << path.toStdString();
        saved << path.mid(inside.size());
    }
    saved.sort();
    EXPECT_EQ(saved, (QStringList{"%2e%2e/%2e%2e", "..／../..%2F..%2Fup.jpg", "x／..／..／../b.jpg",
                                  "．．/a.jpg"}))
        << saved.join(" | ").toStdString();
}

// The program ends while every slot waits for a held answer: the run returns
// within a second, its transfers cancelled, and takes no further queue row,
// now or in a later call. Each test runs in a process of its own, so the
// shutdown begun here ends nothing but this test.
TEST_F(DispatcherTest, ARunEndsOnceTheProgramIsEndingAndPlacesNothingMore) {
    SlowFilesServer held(20, 0);
    for (int index = 1; index <= 20; ++index) {
        entryList.Add({held.FileUrl(index), "Pics"});
    }
    // A run that went on would see its transfers time out after a second and
    // a half, fail them twice and so still end.
    timeOutText = "1";
    settings.WriteIni("CONF", "RETRY", "0");
    std::uint32_t endedAt = 0;
    int queuedAtTheEnd = -1;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (held.Requests() == 16) {
            watch.stop();
            endedAt = platform::GetTickCount();
            queuedAtTheEnd = entryList.Count();
            platform::BeginShutdown();
        }
    });
    watch.start();
    dispatcher.StartSW_Click();
    ASSERT_NE(endedAt, 0u);
    EXPECT_LT(platform::TickDiff(platform::GetTickCount(), endedAt), 1000u);
    for (int slot = 1; slot <= engine.SlotCount; ++slot) {
        EXPECT_EQ(engine.Slots().SlotStatus.at(slot), 0) << slot;
        EXPECT_FALSE(engine.Inet(slot).StillExecuting()) << slot;
    }
    EXPECT_EQ(entryList.Count(), queuedAtTheEnd);
    EXPECT_GT(queuedAtTheEnd, 0);
    EXPECT_EQ(log.Text(), "");

    dispatcher.StartSW_Click();
    EXPECT_EQ(entryList.Count(), queuedAtTheEnd);
    EXPECT_FALSE(engine.Inet(1).StillExecuting());
    EXPECT_EQ(held.Requests(), 16);
}
