/*
 * Runs the look-up of the latest version against a local server and checks the notice text and the
 * messages it leaves. A test writes the address into the settings, sets the answer with Serve
 * where it needs one, and calls CheckLatestVersion; the look-up is over when that call returns, so
 * the results are read straight after it. The server's handlers run on threads of their own, so
 * the answer text and the release flag are touched only under the shared mutex.
 */
#include "mainwindow/UpdateNotice.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include <QUrl>

#include "QStringPrinter.h"
#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "platform/net/CurlMulti.h"
#include "storage/SettingsFile.h"

namespace {

const QString kTimeOutMessage = QStringLiteral("タイムアウト\r\n接続できませんでした。");

// A program folder and a local server:
//   /version  answers `versionText` as a plain-text file
//   /hold     answers only when the test ends
class UpdateNoticeTest : public testing::Test {
  protected:
    UpdateNoticeTest() {
        server.Server().Get("/version", [this](const httplib::Request&, httplib::Response& reply) {
            const std::lock_guard lock(mutex);
            reply.set_content(versionText, "text/plain");
        });
        server.Server().Get("/hold", [this](const httplib::Request&, httplib::Response& reply) {
            std::unique_lock lock(mutex);
            // The condition is checked before waiting too, so a request that comes after the
            // release is answered at once, and a stray wake-up does not answer early.
            releasedChanged.wait(lock, [this] { return released; });
            reply.set_content("version #9.9.9#", "text/plain");
        });
        server.Start();
    }

    // Runs before the members are destroyed, so a handler still waiting in /hold can return before
    // the server goes away. Without the release it would wait forever.
    ~UpdateNoticeTest() override {
        {
            // The lock is given up before the notification, so a woken handler can take the mutex
            // at once.
            const std::lock_guard lock(mutex);
            released = true;
        }
        releasedChanged.notify_all();
    }

    void Serve(const std::string& text) {
        const std::lock_guard lock(mutex);
        versionText = text;
    }

    // A failed assertion here leaves only this helper, not the test that called it.
    void PointAt(const QString& address) {
        ASSERT_TRUE(settings.WriteIni("CONF", "VERSIONURL", address));
    }

    TempFolder folder;
    storage::SettingsFile settings{folder.Path(), "pikomike"};
    RecordingDialogs dialogs;
    std::mutex mutex;
    std::condition_variable releasedChanged;
    bool released = false;
    std::string versionText;
    // Declared after the mutex, the condition and the text that its handlers use, so it is
    // destroyed before them.
    TestHttpServer server;
    platform::CurlMulti multi;
};

TEST_F(UpdateNoticeTest, TheNumberBetweenTheFirstTwoHashesOfAVersionTextIsTheNotice) {
    // In the second case the number stands between the first and second "#", giving 3.1; the later
    // pair with 3.0 is ignored. Two adjacent hashes enclose an empty number and still give the
    // label alone.
    const struct {
        const char* text;
        const char* notice;
    } cases[] = {
        {"version #2.0.1#", "現在の最新版:2.0.1"},
        {"latest version: #3.1# (before: #3.0#)\r\n", "現在の最新版:3.1"},
        {"#1.5# is the newest version", "現在の最新版:1.5"},
        {"version ##", "現在の最新版:"},
        // The word must be in lower case.
        {"Version #2.0.1#", ""},
        {"VERSION #2.0.1#", ""},
        // Fewer than two "#": no notice.
        {"version 2.0.1", ""},
        {"version #2.0.1", ""},
        {"", ""},
    };
    PointAt(server.Url("/version"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Serve(c.text);
        // A fresh object for each case, because a look-up that finds no number keeps the earlier
        // notice and would hide a wrong result.
        mainwindow::UpdateNotice notice(settings, multi, dialogs, 30'000);
        notice.CheckLatestVersion();
        EXPECT_EQ(notice.LatestVersionText(), QString::fromUtf8(c.notice));
    }
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

TEST_F(UpdateNoticeTest, ALaterLookUpWithoutANumberKeepsTheNotice) {
    PointAt(server.Url("/version"));
    mainwindow::UpdateNotice notice(settings, multi, dialogs, 30'000);
    Serve("version #2.0.1#");
    notice.CheckLatestVersion();
    // The capital V makes this text one without a notice, so 3.0.0 must not replace 2.0.1.
    Serve("Version #3.0.0#");
    notice.CheckLatestVersion();
    EXPECT_EQ(notice.LatestVersionText(), "現在の最新版:2.0.1");
}

TEST_F(UpdateNoticeTest, AServerThatNeverAnswersTimesOutWithAMessageAndNoNotice) {
    PointAt(server.Url("/hold"));
    mainwindow::UpdateNotice notice(settings, multi, dialogs, 300);
    notice.CheckLatestVersion();
    EXPECT_EQ(dialogs.messages, QStringList{kTimeOutMessage});
    EXPECT_EQ(notice.LatestVersionText(), "");
}

TEST_F(UpdateNoticeTest, AnAddressThatCannotBeLoadedGivesNeitherNoticeNorMessage) {
    // Starting and stopping a server yields an address whose port was free to use a moment ago and
    // now has no listener.
    TestHttpServer gone;
    gone.Start();
    const QString closedPort = gone.Url("/version");
    gone.Stop();
    // A local file that would give a notice if it were read.
    folder.Write("version.txt", "version #9.9.9#");
    const QString localFile = QUrl::fromLocalFile(folder.File("version.txt")).toString();
    for (const QString& address : {closedPort, localFile}) {
        SCOPED_TRACE(address.toStdString());
        PointAt(address);
        mainwindow::UpdateNotice notice(settings, multi, dialogs, 30'000);
        notice.CheckLatestVersion();
        EXPECT_EQ(notice.LatestVersionText(), "");
    }
    EXPECT_TRUE(dialogs.messages.isEmpty());
}

}  // namespace
