// Whole runs of the program on a page whose scripts are run: the script page
// program runs without a display, and none of its processes (nor the engine's
// own) outlives the run, however the run ends.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>
#include <atomic>
#include <string>

#include "PikomikeProcess.h"
#include "QStringPrinter.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "platform/core/EventLoop.h"
#include "storage/SettingsFile.h"

namespace {

constexpr char kMarkVariable[] = "PIKOMIKE_TEST_RUN_MARK";

// The processes whose environment holds `mark`: the program and everything it
// started, however far down, also after they were left to another parent.
QStringList ProcessesMarked(const QString& mark) {
    const QByteArray entry = QByteArray(kMarkVariable) + '=' + mark.toUtf8();
    QStringList found;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile environ("/proc/" + pid + "/environ");
        if (pid.toInt() <= 0 || !environ.open(QIODevice::ReadOnly)) {
            continue;
        }
        if (environ.readAll().split('\0').contains(entry)) {
            QFile comm("/proc/" + pid + "/comm");
            comm.open(QIODevice::ReadOnly);
            found << pid + " " + QString::fromUtf8(comm.readAll()).trimmed();
        }
    }
    return found;
}

// True once no marked process is left (after at most 10 s).
bool NoneLeft(const QString& mark) {
    return platform::WaitUntil([&] { return ProcessesMarked(mark).isEmpty(); }, 10000);
}

class ScriptPageRunTest : public testing::Test {
  protected:
    void SetUp() override {
        server.Server().Get("/page.html", [this](const httplib::Request&, httplib::Response& r) {
            ++pageLoads;
            r.set_content(R"(<html><body><script>
setTimeout(function () {
  document.body.insertAdjacentHTML('beforeend', '<a href="files/one.jpg">one</a>');
}, 100);
fetch('list.txt').then(function (r) { return r.text(); }).then(function (t) {
  document.body.insertAdjacentHTML('beforeend', t);
});
</script></body></html>)",
                          "text/html");
        });
        server.Server().Get("/list.txt", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"(<a href="files/two.jpg">two</a>)", "text/plain");
        });
        server.Server().Get("/files/(.+)", [this](const httplib::Request&, httplib::Response& r) {
            ++fileFetches;
            r.set_content(std::string(5000, 'f'), "image/jpeg");
        });
        server.Start();
        RegisterPage(folder, "Gallery", server.Url("/page.html"), "1");
        storage::SettingsFile settings(folder.Path(), "pikomike");
        settings.WriteIni("Gallery", "SCRIPT", "1");
        // Started without the start-box, straight into the first pass.
        settings.WriteIni("CONF", "TIMEOUT", "10");
    }

    void Start(QProcess& process, const QString& mode) {
        QProcessEnvironment environment = EnvironmentWithoutDisplay();
        environment.insert(kMarkVariable, mark);
        process.setProcessEnvironment(environment);
        process.setProgram(PIKOMIKE_EXECUTABLE);
        process.setArguments({mode, "--folder", folder.Path()});
        process.start();
        ASSERT_TRUE(process.waitForStarted());
    }

    // Waits until the page was loaded and the script page program is running.
    bool ScriptProgramRuns() {
        return platform::WaitUntil(
            [this] {
                return pageLoads > 0 && ProcessesMarked(mark).join(' ').contains("pikomike-script");
            },
            30000);
    }

    const QString mark = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::atomic<int> pageLoads{0};
    std::atomic<int> fileFetches{0};
    TempFolder folder;
    TestHttpServer server;
};

TEST_F(ScriptPageRunTest, AOnceRunSavesTheFilesThatScriptsLinkAndLeavesNoProcess) {
    QProcess process;
    Start(process, "--once");
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    EXPECT_EQ(fileFetches, 2);
    EXPECT_TRUE(err.contains("ページ:1 読み込めず:0 見つからず:0 保存:2")) << err.toStdString();
    EXPECT_TRUE(NoneLeft(mark)) << ProcessesMarked(mark).join(", ").toStdString();
}

TEST_F(ScriptPageRunTest, NoProcessOutlivesAHeadlessRunEndedBySigtermOrKilled) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        pageLoads = 0;
        QProcess process;
        Start(process, "--headless");
        ASSERT_TRUE(ScriptProgramRuns()) << ProcessesMarked(mark).join(", ").toStdString();
        ::kill(pid_t(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_TRUE(NoneLeft(mark)) << ProcessesMarked(mark).join(", ").toStdString();
    }
}

}  // namespace
