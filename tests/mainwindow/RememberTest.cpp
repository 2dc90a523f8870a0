// Whole runs of the program with REMEMBER on: what a run saved is appended to
// down.txt, so the next run skips it; and the summary line that ends a pass.

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "PikomikeProcess.h"
#include "QStringPrinter.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "storage/SettingsFile.h"

namespace {

// A page of file links that the test changes between runs, each file served
// in one of four ways, and every request for a file counted.
class FilesSite {
  public:
    enum class Answer {
        Whole,     // the body
        Missing,   // 503 Service Unavailable
        Cut,       // half the body, then the connection closes
        HeldHalf,  // half the body, then nothing until the site is released
    };

    FilesSite() {
        server_.Server().Get("/page.html", [this](const httplib::Request&, httplib::Response& r) {
            const std::lock_guard lock(mutex_);
            std::string page = "<html><body>\n";
            for (const auto& [name, file] : files_) {
                for (int link = 0; link < file.links; ++link) {
                    page += "<a href=\"files/" + name + "\">" + name + "</a>\n";
                }
            }
            r.set_content(page + "</body></html>\n", "text/html");
        });
        server_.Server().Get(R"(/files/(.+))",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 const std::string name = request.matches[1];
                                 Answer answer;
                                 {
                                     const std::lock_guard lock(mutex_);
                                     ++fetches_[name];
                                     answer = files_.at(name).answer;
                                 }
                                 Serve(name, answer, response);
                             });
        server_.Start();
    }
    ~FilesSite() { released_ = true; }

    // `links`: how many times the page links the file.
    void Set(const std::string& name, Answer answer, int links = 1) {
        const std::lock_guard lock(mutex_);
        files_[name] = {answer, links};
    }
    int Fetches(const std::string& name) {
        const std::lock_guard lock(mutex_);
        return fetches_[name];
    }
    QString PageUrl() const { return server_.Url("/page.html"); }
    QString FileUrl(const std::string& name) const { return server_.Url("/files/" + name); }
    static std::string Body(const std::string& name) { return std::string(20000, 'b') + name; }

  private:
    void Serve(const std::string& name, Answer answer, httplib::Response& response) {
        if (answer == Answer::Whole) {
            response.set_content(Body(name), "image/jpeg");
            return;
        }
        if (answer == Answer::Missing) {
            response.status = 503;
            response.set_content("not now", "text/plain");
            return;
        }
        const std::string body = Body(name);
        response.set_content_provider(
            body.size(), "image/jpeg",
            [this, body, answer](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset == 0) {
                    return sink.write(body.data(), body.size() / 2);
                }
                while (answer == Answer::HeldHalf && !released_) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                return false;
            });
    }

    std::mutex mutex_;
    struct File {
        Answer answer;
        int links;
    };
    std::map<std::string, File> files_;
    std::map<std::string, int> fetches_;
    std::atomic<bool> released_{false};
    TestHttpServer server_;  // last: stopped before the members above go
};

// The lines of down.txt, each without its CR LF; a line end missing after
// the last line shows as a last line of its own.
QStringList HistoryLines(const TempFolder& folder) {
    QString text = QString::fromUtf8(folder.Read("down.txt"));
    if (!text.endsWith("\r\n")) {
        text += "\r\n<no line end>\r\n";
    }
    QStringList lines = text.split("\r\n");
    lines.removeLast();
    return lines;
}

QString Quoted(const QString& address) {
    return '"' + address + '"';
}

// The summary lines that --once and --headless write to standard error.
QStringList SummaryLines(const QString& err) {
    static const QRegularExpression summary(
        QStringLiteral("^\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d (ページ:.*)$"),
        QRegularExpression::MultilineOption);
    QStringList lines;
    for (auto it = summary.globalMatch(err); it.hasNext();) {
        lines << it.next().captured(1);
    }
    return lines;
}

class RememberTest : public testing::Test {
  protected:
    RememberTest() {
        RegisterPage(folder, "Gallery", site.PageUrl(), "10");
        settings.WriteIni("CONF", "TIMEOUT", "10");
        settings.WriteIni("CONF", "RETRY", "0");
        settings.WriteIni("Default", "SavePath", "%App%\\saved\\");
    }

    ProcessRun Once() { return Pikomike({"--once", "--folder", folder.Path()}); }

    FilesSite site;
    TempFolder folder;
    const storage::SettingsFile settings{folder.Path(), "pikomike"};
};

}  // namespace

class RememberOnOrOff : public RememberTest, public testing::WithParamInterface<bool> {};

INSTANTIATE_TEST_SUITE_P(, RememberOnOrOff, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "RememberOn" : "RememberMissing";
                         });

// With REMEMBER on, the second run fetches only the file added since the
// first, and down.txt grows by one quoted line per saved file after the
// user's own lines. Without it, every file is fetched at every run and
// down.txt is left alone.
TEST_P(RememberOnOrOff, ASecondRunFetchesOnlyWhatIsNewAndTheHistoryKeepsTheUsersLines) {
    const bool remember = GetParam();
    if (remember) {
        settings.WriteIni("CONF", "REMEMBER", "1");
    }
    const QStringList byHand = {Quoted(site.FileUrl("old.jpg")), "unrelated.example",
                                "no line end"};
    folder.Write("down.txt", byHand.join("\r\n").toUtf8());
    for (const char* name : {"a.jpg", "b.png", "old.jpg"}) {
        site.Set(name, FilesSite::Answer::Whole);
    }
    site.Set("twice.gif", FilesSite::Answer::Whole, 2);  // linked twice, fetched once

    ProcessRun run = Once();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(site.Fetches("a.jpg"), 1);
    EXPECT_EQ(site.Fetches("b.png"), 1);
    EXPECT_EQ(site.Fetches("old.jpg"), 0);
    EXPECT_EQ(folder.Read("saved/a.jpg").toStdString(), FilesSite::Body("a.jpg"));
    QStringList lines = HistoryLines(folder);
    if (remember) {
        ASSERT_EQ(lines.size(), 6) << lines.join('|').toStdString();
        EXPECT_EQ(lines.first(3), byHand);
        EXPECT_EQ(QSet<QString>(lines.begin() + 3, lines.end()),
                  (QSet<QString>{Quoted(site.FileUrl("a.jpg")), Quoted(site.FileUrl("b.png")),
                                 Quoted(site.FileUrl("twice.gif"))}));
    } else {
        EXPECT_EQ(lines, QStringList(byHand) << "<no line end>");
    }

    const int twice = site.Fetches("twice.gif");
    site.Set("c.jpg", FilesSite::Answer::Whole);
    run = Once();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(site.Fetches("a.jpg"), remember ? 1 : 2);
    EXPECT_EQ(site.Fetches("b.png"), remember ? 1 : 2);
    EXPECT_EQ(site.Fetches("c.jpg"), 1);
    EXPECT_EQ(site.Fetches("old.jpg"), 0);
    EXPECT_EQ(site.Fetches("twice.gif"), remember ? twice : 2 * twice);
    const QStringList before = lines;
    lines = HistoryLines(folder);
    if (remember) {
        EXPECT_EQ(lines, QStringList(before) << Quoted(site.FileUrl("c.jpg")));
    } else {
        EXPECT_EQ(lines, before);
    }
    EXPECT_EQ(SummaryLines(run.err),
              QStringList{remember ? "ページ:1 読み込めず:0 見つからず:0 保存:1 失敗:0 断念:0"
                                   : "ページ:1 読み込めず:0 見つからず:0 保存:4 失敗:0 断念:0"})
        << run.err.toStdString();
}

// A file that failed, by its status or by a body cut short, is not
// remembered, and the next scan fetches it again; once saved it is skipped.
// The summary line counts the pages, the page that could not be loaded, and
// the files.
TEST_F(RememberTest, AFailedFileIsNotRememberedAndIsFetchedAgain) {
    settings.WriteIni("CONF", "REMEMBER", "1");
    const QString refused = [] {
        TestHttpServer closed;
        closed.Start();
        const QString url = closed.Url("/gone.html");
        closed.Stop();
        return url;
    }();
    RegisterPage(folder, "Gone, for now", refused, "10");
    site.Set("fine.jpg", FilesSite::Answer::Whole);
    site.Set("busy.jpg", FilesSite::Answer::Missing);
    site.Set("cut.jpg", FilesSite::Answer::Cut);

    ProcessRun run = Once();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(site.Fetches("busy.jpg"), 1);
    EXPECT_EQ(site.Fetches("cut.jpg"), 2);  // RETRY=0: tried twice, then given up
    EXPECT_EQ(HistoryLines(folder), QStringList{Quoted(site.FileUrl("fine.jpg"))});
    EXPECT_FALSE(QDir(folder.File("saved")).exists("cut.jpg"));
    EXPECT_EQ(SummaryLines(run.err),
              QStringList{"ページ:2 読み込めず:1「Gone, for now」（接続できませんでした） "
                          "見つからず:0 保存:1 失敗:3 断念:1"})
        << run.err.toStdString();

    site.Set("busy.jpg", FilesSite::Answer::Whole);
    site.Set("cut.jpg", FilesSite::Answer::Whole);
    run = Once();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(site.Fetches("fine.jpg"), 1);
    EXPECT_EQ(site.Fetches("busy.jpg"), 2);
    EXPECT_EQ(site.Fetches("cut.jpg"), 3);
    const QStringList lines = HistoryLines(folder);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(QSet<QString>(lines.begin() + 1, lines.end()),
              (QSet<QString>{Quoted(site.FileUrl("busy.jpg")), Quoted(site.FileUrl("cut.jpg"))}));
    EXPECT_EQ(folder.Read("saved/cut.jpg").toStdString(), FilesSite::Body("cut.jpg"));

    run = Once();
    EXPECT_EQ(site.Fetches("busy.jpg"), 2);
    EXPECT_EQ(site.Fetches("cut.jpg"), 3);
    EXPECT_EQ(SummaryLines(run.err),
              QStringList{"ページ:2 読み込めず:1「Gone, for now」（接続できませんでした） "
                          "見つからず:0 保存:0 失敗:0 断念:0"});
}

// A run killed while a file comes in: the file saved before is in down.txt,
// whole, and the one on its way is not, so the next run fetches it.
TEST_F(RememberTest, AFileKilledMidSaveIsNotInTheHistory) {
    settings.WriteIni("CONF", "REMEMBER", "1");
    site.Set("first.jpg", FilesSite::Answer::Whole);
    site.Set("held.jpg", FilesSite::Answer::HeldHalf);
    const QStringList saved = {Quoted(site.FileUrl("first.jpg"))};

    QProcess process;
    process.setProgram(PIKOMIKE_EXECUTABLE);
    process.setArguments({"--once", "--folder", folder.Path()});
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    const auto partFiles = [&] {
        return QDir(folder.File("parts")).entryList(QDir::Files | QDir::Hidden);
    };
    for (int i = 0; i < 2000 && (HistoryLines(folder) != saved || partFiles().isEmpty()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    process.kill();
    process.waitForFinished();
    ASSERT_EQ(site.Fetches("held.jpg"), 1);
    EXPECT_EQ(HistoryLines(folder), saved);
    EXPECT_FALSE(QDir(folder.File("saved")).exists("held.jpg"));

    site.Set("held.jpg", FilesSite::Answer::Whole);
    const ProcessRun run = Once();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(site.Fetches("first.jpg"), 1);
    EXPECT_EQ(site.Fetches("held.jpg"), 2);
    EXPECT_EQ(HistoryLines(folder), QStringList(saved) << Quoted(site.FileUrl("held.jpg")));
}

// On the schedule, every pass that scanned the page ends with its line, and
// what one pass saved the next one skips within the same run.
TEST_F(RememberTest, HeadlessWritesALinePerPassAndSkipsWhatItSaved) {
    settings.WriteIni("CONF", "REMEMBER", "1");
    settings.WriteIni("Gallery", "INTERVAL", "1");
    site.Set("one.jpg", FilesSite::Answer::Whole);

    QProcess process;
    process.setProgram(PIKOMIKE_EXECUTABLE);
    process.setArguments({"--headless", "--folder", folder.Path()});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PIKOMIKE_TEST_TICK_MS", "100");
    process.setProcessEnvironment(environment);
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    QString err;
    for (int i = 0; i < 2000 && SummaryLines(err).size() < 4; ++i) {
        process.waitForReadyRead(5);
        err += QString::fromUtf8(process.readAllStandardError());
    }
    ASSERT_GE(TerminateAndTimeTheExit(process), 0);
    const QStringList lines = SummaryLines(err);
    ASSERT_GE(lines.size(), 4) << err.toStdString();
    EXPECT_EQ(lines[0], "ページ:1 読み込めず:0 見つからず:0 保存:1 失敗:0 断念:0");
    for (qsizetype i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i], "ページ:1 読み込めず:0 見つからず:0 保存:0 失敗:0 断念:0") << i;
    }
    EXPECT_EQ(site.Fetches("one.jpg"), 1);
    EXPECT_EQ(HistoryLines(folder), QStringList{Quoted(site.FileUrl("one.jpg"))});
}

// A history that cannot be written is told in the saved file's record; the
// file stays saved.
TEST_F(RememberTest, AHistoryThatCannotBeWrittenIsToldInTheRecord) {
    settings.WriteIni("CONF", "REMEMBER", "1");
    ASSERT_TRUE(QDir(folder.Path()).mkdir("down.txt"));
    site.Set("one.jpg", FilesSite::Answer::Whole);
    const ProcessRun run = Once();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(folder.Read("saved/one.jpg").toStdString(), FilesSite::Body("one.jpg"));
    EXPECT_TRUE(run.out.contains(QRegularExpression(
        "ok\tok\t記録できませんでした: " + QRegularExpression::escape(folder.File("down.txt")) +
        "（[^）]+）\t\\d\\d\\D\\d\\d\\d\\(ms\\)\t" +
        QRegularExpression::escape(site.FileUrl("one.jpg")) + "\r\n")))
        << run.out.toStdString();
}
