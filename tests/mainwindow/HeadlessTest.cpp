/*
 * Checks the command line parser directly and then runs the built program as a child process,
 * without a window, against small HTTP servers living in the test. A test usually sets up its
 * server routes, registers pages and settings in a temporary folder, starts the program on that
 * folder, and judges it by exit status, the log on standard output, the messages on standard error
 * and the files left in the folder. Counters and flags shared with the server handlers are atomic,
 * as the handlers run on the server's own threads. The tests about signals drive a QProcess
 * themselves, because they must act while the program is still running.
 */
#include "mainwindow/Headless.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <thread>

#include "HeadlessSoak.h"
#include "PikomikeProcess.h"
#include "QStringPrinter.h"
#include "SlowFilesServer.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "storage/PageList.h"
#include "storage/SettingsFile.h"

using mainwindow::CommandLine;
using mainwindow::ParseCommandLine;

// The parser is called in this process, so no program is started. The folder has to exist for the
// accepted cases, since a --folder that names a missing one makes the command line invalid.
TEST(Headless, CommandLineModes) {
    TempFolder folder;
    struct Case {
        QStringList arguments;
        CommandLine::Mode mode;
    };
    // Besides unknown options, the invalid cases cover two modes at once, an option without its
    // value, a folder that is not there and an argument that belongs to no option.
    const Case cases[] = {
        {{"pikomike"}, CommandLine::Mode::Window},
        {{"pikomike", "--once"}, CommandLine::Mode::Once},
        {{"pikomike", "--headless", "--folder", folder.Path()}, CommandLine::Mode::Headless},
        {{"pikomike", "--help"}, CommandLine::Mode::Help},
        {{"pikomike", "--once", "--headless"}, CommandLine::Mode::Invalid},
        {{"pikomike", "--folder"}, CommandLine::Mode::Invalid},
        {{"pikomike", "--folder", folder.File("missing")}, CommandLine::Mode::Invalid},
        {{"pikomike", "--bogus"}, CommandLine::Mode::Invalid},
        {{"pikomike", "stray"}, CommandLine::Mode::Invalid},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = ParseCommandLine(c.arguments);
        EXPECT_EQ(parsed.mode, c.mode) << c.arguments.join(' ').toStdString();
        // An error text is there exactly when the mode is Invalid, so a caller may test either
        // one.
        EXPECT_EQ(parsed.error.isEmpty(), c.mode != CommandLine::Mode::Invalid);
    }
    // Path() ends in a slash and the parsed folder does not: "/tmp/x/" on the command line comes
    // back as "/tmp/x", hence the slash added before comparing.
    EXPECT_EQ(ParseCommandLine({"pikomike", "--folder", folder.Path()}).folder + '/',
              folder.Path());
}

// Goes through a whole run with two pages and three files. No TIMEOUT is written beforehand, so
// the run also has to store that setting by itself.
TEST(Headless, OnceScansDownloadsPrintsTheLogAndExits) {
    TestHttpServer server;
    server.Server().Get("/pics.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"(<a href="files/one.jpg">1</a><a href="files/two.png">2</a>)",
                             "text/html");
    });
    server.Server().Get("/news.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"(<a href="files/three.zip">3</a>)", "text/html");
    });
    // The file name caught by the pattern becomes part of the body, so a file saved under another
    // one's name would show in the comparisons below.
    server.Server().Get(R"(/files/(.+))", [](const httplib::Request& request,
                                             httplib::Response& response) {
        response.set_content("body of " + std::string(request.matches[1]), "application/x-test");
    });
    server.Start();

    TempFolder folder;
    const storage::SettingsFile settings(folder.Path(), "pikomike");
    RegisterPage(folder, "Pictures", server.Url("/pics.html"), "10");
    RegisterPage(folder, "Daily news", server.Url("/news.html"), "10");
    // %App% becomes the program folder and %Title% the title of the page, so one.jpg of the page
    // "Pictures" ends up in saved/Pictures/one.jpg, with the backslashes turned into folder
    // separators.
    settings.WriteIni("Default", "SavePath", "%App%\\saved\\%Title%\\");

    const ProcessRun run = Pikomike({"--once", "--folder", folder.Path()});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(folder.Read("saved/Pictures/one.jpg"), "body of one.jpg");
    EXPECT_EQ(folder.Read("saved/Pictures/two.png"), "body of two.png");
    EXPECT_EQ(folder.Read("saved/Daily news/three.zip"), "body of three.zip");
    for (const char* file : {"one.jpg", "two.png", "three.zip"}) {
        // A log line is two "ok" fields, the time taken and the address, parted by tabs and ended
        // by CR LF. The time varies, so only its shape is matched: two digits, one other
        // character, three digits, as in 00.012(ms). The address is escaped so that its dots and
        // slashes match as plain text.
        EXPECT_TRUE(run.out.contains(QRegularExpression(
            QStringLiteral("ok\tok\t\\d\\d\\D\\d\\d\\d\\(ms\\)\t") +
            QRegularExpression::escape(server.Url(std::string("/files/") + file)) + "\r\n")))
            << run.out.toStdString();
    }
    EXPECT_TRUE(run.err.contains("Pictures\r\nDaily news\r\n"))
        << run.err.toStdString();                              // the start box
    EXPECT_EQ(settings.ReadIni("CONF", "TIMEOUT", ""), "10");  // the first press stored it
}

// One run keeps no schedule: while its download takes many ticks of a
// shortened minute, the page with an interval of one minute is not scanned
// again, so its file is not fetched again.
TEST(Headless, OnceScansEachPageOnlyOnceHoweverLongItsRunTakes) {
    // Both counters are raised on server threads and read here once the program has exited.
    std::atomic<int> pageLoads{0};
    std::atomic<int> fileLoads{0};
    TestHttpServer server;
    server.Server().Get("/page.html", [&](const httplib::Request&, httplib::Response& response) {
        ++pageLoads;
        response.set_content(R"(<a href="slow.jpg">slow</a>)", "text/html");
    });
    server.Server().Get("/slow.jpg", [&](const httplib::Request&, httplib::Response& response) {
        ++fileLoads;
        // Half a second spans 25 ticks of the 20 ms set below. A schedule left running would come
        // due many times in that span, and pageLoads would go above 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        response.set_content("slow body", "image/jpeg");
    });
    server.Start();
    TempFolder folder;
    const storage::SettingsFile settings(folder.Path(), "pikomike");
    RegisterPage(folder, "Every minute", server.Url("/page.html"), "1");
    settings.WriteIni("CONF", "TIMEOUT", "10");
    settings.WriteIni("Default", "SavePath", "%App%\\");

    const ProcessRun run = Pikomike({"--once", "--folder", folder.Path()}, {.tickMs = "20"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(pageLoads.load(), 1);
    // The counter is needed as well as the file's content: a second download would write the same
    // body and go unnoticed.
    EXPECT_EQ(fileLoads.load(), 1);
    EXPECT_EQ(folder.Read("slow.jpg"), "slow body");
}

// Two pages, the second without a file link: the run still downloads every
// file the first one listed, once each.
TEST(Headless, OnceDownloadsWhatItsPagesListedWhenTheLastListsNothing) {
    std::atomic<int> fileLoads{0};
    TestHttpServer server;
    server.Server().Get("/pics.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"(<a href="files/one.jpg">1</a><a href="files/two.png">2</a>)",
                             "text/html");
    });
    server.Server().Get("/quiet.html", [](const httplib::Request&, httplib::Response& response) {
        // This page is registered last, so it is the one that ends the scanning with an empty
        // list. The files found on the page before it must not be dropped because of that.
        response.set_content("<p>nothing to fetch</p>", "text/html");
    });
    server.Server().Get(R"(/files/(.+))", [&](const httplib::Request& request,
                                              httplib::Response& response) {
        ++fileLoads;
        response.set_content("body of " + std::string(request.matches[1]), "application/x-test");
    });
    server.Start();
    TempFolder folder;
    const storage::SettingsFile settings(folder.Path(), "pikomike");
    RegisterPage(folder, "Pictures", server.Url("/pics.html"), "10");
    RegisterPage(folder, "Quiet", server.Url("/quiet.html"), "10");
    settings.WriteIni("CONF", "TIMEOUT", "10");
    settings.WriteIni("Default", "SavePath", "%App%\\");

    const ProcessRun run = Pikomike({"--once", "--folder", folder.Path()});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(folder.Read("one.jpg"), "body of one.jpg");
    EXPECT_EQ(folder.Read("two.png"), "body of two.png");
    // Two requests for two files: neither was skipped, and neither was fetched again when the
    // second page had been read.
    EXPECT_EQ(fileLoads.load(), 2);
}

// A pass held open by slow files tells how far it has come once per interval
// (a minute, shortened here) on standard error, until it ends.
TEST(Headless, ALongPassPrintsItsProgressOncePerInterval) {
    // Four files are listed. Two of them are answered at once and the other two are held until
    // Release(), which is why the progress stands at 2/4 while the pass is open.
    SlowFilesServer server(4, 2);
    TempFolder folder;
    RegisterPage(folder, "Pictures", server.PageUrl(), "10");
    storage::SettingsFile(folder.Path(), "pikomike").WriteIni("CONF", "TIMEOUT", "20");
    // The multiline option lets ^ and $ match at every line, so a progress line counts only when
    // it stands alone on its line, with date, time, page 1 of 1 and 2 of 4 files saved.
    const QRegularExpression progressLine(
        QStringLiteral(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d ページ 1/1　保存 2/4$)"),
        QRegularExpression::MultilineOption);
    // Counts the matches by stepping an iterator through them; next() in the loop header does the
    // advancing, and what it returns is not used.
    const auto linesIn = [&progressLine](const QString& text) {
        int lines = 0;
        for (auto match = progressLine.globalMatch(text); match.hasNext(); match.next()) {
            ++lines;
        }
        return lines;
    };
    // The held files go once two lines have told the pass held open.
    const ProcessRun run =
        Pikomike({"--once", "--folder", folder.Path()},
                 {.progressMs = "200", .onStandardError = [&](const QString& err) {
                      // The release hangs on the output itself and not on a fixed wait, so a slow
                      // machine only makes the pass longer and still gets its two lines.
                      if (linesIn(err) >= 2) {
                          server.Release();
                      }
                  }});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // At least two, not exactly two: another interval may pass between the release and the end of
    // the last downloads.
    EXPECT_GE(linesIn(run.err), 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("保存:4 失敗:0"))) << run.err.toStdString();
    // None after the pass's summary.
    EXPECT_FALSE(run.err.section(QStringLiteral("保存:4"), 1).contains(QStringLiteral("ページ ")));
}

// The summary names each page that brought nothing to read, with why; a
// page stored without a loadable address is told in the log as well. A page
// the server answered with its status is not counted as loaded.
TEST(Headless, OnceNamesEveryPageThatWasNotLoadedWithItsReason) {
    TestHttpServer server;
    server.Server().Get("/news.html", [](const httplib::Request&, httplib::Response& response) {
        // The answer has a readable body as well as the status 404. The page must still count as
        // not loaded, so the status decides and not the presence of content.
        response.status = 404;
        response.set_content("<p>no such page</p>", "text/html");
    });
    server.Server().Get("/quiet.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<p>nothing to fetch</p>", "text/html");
    });
    server.Start();
    TempFolder folder;
    const storage::SettingsFile settings(folder.Path(), "pikomike");
    RegisterPage(folder, "News", server.Url("/news.html"), "10");
    RegisterPage(folder, "Quiet", server.Url("/quiet.html"), "10");
    // This address has a scheme but no host, so there is nothing to connect to, and the reason
    // given has to come from the program and not from a server.
    RegisterPage(folder, "Hand made", "http://", "10");
    settings.WriteIni("CONF", "TIMEOUT", "10");

    const ProcessRun run = Pikomike({"--once", "--folder", folder.Path()});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Of the three pages, "News" and "Hand made" make up the 2 that were not loaded, each followed
    // by its reason in brackets. "Quiet" was read without a file link and is the 1 under 見つからず.
    // With no file listed, saved, failed and given up all stay at 0. The exit status is 0 even so.
    EXPECT_TRUE(run.err.contains(QStringLiteral(
        " ページ:3 読み込めず:2「News」（404 Not Found）「Hand made」"
        "（読み込めるアドレスではありません） 見つからず:1「Quiet」 保存:0 失敗:0 断念:0")))
        << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral(
        "NG\t「Hand made」は読み込めないアドレスのため読み込みませんでした\thttp://\r\n")))
        << run.out.toStdString();
    // Read, but with nothing in it: said once, with no layout to suggest.
    EXPECT_EQ(
        run.out.count(QStringLiteral("NG\t「Quiet」にファイルへのリンクが見つかりませんでした\t") +
                      server.Url("/quiet.html") + "\r\n"),
        1)
        << run.out.toStdString();
    // The page without a usable address must not get a section of its own in the settings file.
    EXPECT_FALSE(folder.Read("pikomike.ini").contains("[http://]"));
}

// Three outcomes a calling script can tell apart: 0 when the request was carried out, 1 when the
// run could not start, 2 when the command line was wrong.
TEST(Headless, ExitStatusSaysWhatHappened) {
    TempFolder folder;
    // The folder is empty, so no page is registered and the run has nothing to scan. It says so on
    // standard error and ends with 1.
    ProcessRun run = Pikomike({"--once", "--folder", folder.Path()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("ページを追加してください。"));
    run = Pikomike({"--once", "--bogus"});
    EXPECT_EQ(run.exitCode, 2);
    // The usage text goes to standard error after a mistake, whereas --help, being asked for,
    // prints to standard output.
    EXPECT_TRUE(run.err.contains("Usage:"));
    run = Pikomike({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("--headless"));
}

TEST(Headless, HeadlessRunsUntilTerminated) {
    TempFolder folder;
    const storage::PageList pages(folder.Path());
    // Puts one entry in the page list first, since a run on an empty list may end with an error
    // instead of staying up, as --once does above.
    pages.AccessPageList({}, {}, "NEW", "Nowhere");
    QProcess process;
    process.setProgram(PIKOMIKE_EXECUTABLE);
    process.setArguments({"--headless", "--folder", folder.Path()});
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    // A false result means the 1.5 seconds ran out with the process still alive, which is what is
    // wanted here.
    EXPECT_FALSE(process.waitForFinished(1500));  // keeps running
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    // terminate() sends SIGTERM. A process that died of the signal would be reported as CrashExit,
    // so NormalExit shows that the program caught it and returned from main by itself.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

// A signal while the first start pass waits for its page: the pass ends at
// once, the page's file is never asked for, and the program exits.
TEST(Headless, HeadlessTerminatedDuringTheFirstPassEndsItAtOnce) {
    std::atomic<bool> pageAsked = false;
    std::atomic<bool> released = false;
    std::atomic<int> fileLoads{0};
    TestHttpServer server;
    server.Server().Get("/page.html", [&](const httplib::Request&, httplib::Response& response) {
        pageAsked = true;
        // Holds the answer back until the test lets go, so that the signal surely arrives while
        // the page is being loaded.
        while (!released) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        response.set_content(R"(<a href="files/one.jpg">1</a>)", "text/html");
    });
    server.Server().Get("/files/one.jpg",
                        [&](const httplib::Request&, httplib::Response& response) {
                            ++fileLoads;
                            response.set_content("one", "image/jpeg");
                        });
    server.Start();
    TempFolder folder;
    const storage::SettingsFile settings(folder.Path(), "pikomike");
    RegisterPage(folder, "Pictures", server.Url("/page.html"), "10");
    settings.WriteIni("CONF", "TIMEOUT", "20");

    QProcess process;
    process.setProgram(PIKOMIKE_EXECUTABLE);
    process.setArguments({"--headless", "--folder", folder.Path()});
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    // Polls for up to 10 seconds (2000 waits of 5 ms) until the server has seen the page request.
    // Signalling earlier could hit the program during its start, before the pass has begun.
    for (int i = 0; i < 2000 && !pageAsked; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(pageAsked);
    // The page is still held back while the exit is timed, so the program has to give up the
    // request instead of waiting for the answer.
    const qint64 tookMs = TerminateAndTimeTheExit(process);
    // Set before the next ASSERT, because a failing ASSERT leaves the test at once and the handler
    // would then loop without end while the server is being taken down.
    released = true;
    ASSERT_GE(tookMs, 0) << "still running 5 s after the signal";
    // Stricter than the assertion before it: the program must not merely exit, it must do so
    // within one second.
    EXPECT_LT(tookMs, 1000);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    // The page listed one file, but the pass was over before that list could be used, so no
    // download may have been started.
    EXPECT_EQ(fileLoads.load(), 0);
}

// SIGTERM while 300 files are queued and the 16 slots all wait for slow
// answers: the run ends at once and the program exits within a second. The
// files saved before stay whole, nothing else is asked for or left behind.
TEST(Headless, HeadlessTerminatedDuringADownloadRunExitsWithinASecond) {
    // 300 files are listed; the first four are answered at once and the rest are held. The server
    // is never released here, so none of the held files can complete.
    SlowFilesServer server(300, 4);
    TempFolder folder;
    const storage::SettingsFile settings(folder.Path(), "pikomike");
    RegisterPage(folder, "Gallery", server.PageUrl(), "10");
    settings.WriteIni("CONF", "TIMEOUT", "10");
    settings.WriteIni("Default", "SavePath", "%App%\\saved\\");

    QProcess process;
    process.setProgram(PIKOMIKE_EXECUTABLE);
    process.setArguments({"--headless", "--folder", folder.Path()});
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    // The four quick files saved and sixteen slow ones on their way.
    for (int i = 0; i < 2000 && server.Requests() < 20; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Exactly 20 also shows that no more than 16 downloads run side by side, for otherwise further
    // files of the 300 would have been asked for.
    ASSERT_EQ(server.Requests(), 20);
    const qint64 tookMs = TerminateAndTimeTheExit(process);
    ASSERT_GE(tookMs, 0) << "still running 5 s after the signal";
    EXPECT_LT(tookMs, 1000);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    // Still 20 after the exit: slots freed by the signal did not take the next files from the
    // queue.
    EXPECT_EQ(server.Requests(), 20);
    QStringList quick;
    for (int index = 1; index <= 4; ++index) {
        quick << SlowFilesServer::FileName(index);
        EXPECT_EQ(folder.Read("saved/" + quick.back()), SlowFilesServer::Body(index));
    }
    // The names in the folder must be just the four quick files. A broken-off download that left
    // an empty or partial file under its final name would appear here as an extra entry.
    EXPECT_EQ(SlowFilesServer::Entries(folder.File("saved")), quick);
}

// A few cycles of the schedule, shortened to a tick of 200 ms: each one loads
// the page, which lists new files every time, and saves them all; and no
// cycle leaves a descriptor open. The server closes every connection after
// its answer, so every sample (taken while the page of a cycle is on its way)
// sees the same descriptors.
TEST(Headless, EveryScheduledCycleSavesItsFilesAndLeavesNoDescriptorOpen) {
    TempFolder folder;
    HeadlessSoak::Options options;
    options.program = PIKOMIKE_EXECUTABLE;
    options.folder = folder.Path();
    // The warm-up cycles come first, so that whatever the program opens once and keeps is already
    // open when the sampling begins.
    options.warmUpCycles = 2;
    options.cycles = 6;
    options.filesPerCycle = 3;
    options.fileBytes = 5000;
    options.tickMs = 200;
    options.keepAlive = false;
    const HeadlessSoak::Result result = HeadlessSoak::Run(options);

    ASSERT_TRUE(result.allCyclesCame) << result.errors.toStdString();
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    // (2 + 6) cycles with 3 files each make 24. The same number is expected from the server's
    // count and from the "ok" lines in the log, so a file served but not logged, or logged twice,
    // is noticed.
    const int listed = (options.warmUpCycles + options.cycles) * options.filesPerCycle;
    EXPECT_EQ(result.filesServed, listed);
    EXPECT_EQ(HeadlessSoak::MissingOrWrongFiles(options), QStringList());
    EXPECT_EQ(result.output.count(QStringLiteral("ok\tok\t")), listed)
        << result.output.toStdString();
    // One sample more than the measured cycles, 7 for 6, since the first serves as the baseline
    // for the others.
    ASSERT_EQ(result.samples.size(), std::size_t(options.cycles + 1));
    const HeadlessSoak::Sample& first = result.samples.front();
    // Without this check, samples that failed to read any descriptor would all be equal and the
    // loop below would pass for nothing.
    EXPECT_GT(first.descriptors, 0);
    for (const HeadlessSoak::Sample& sample : result.samples) {
        // Comparing the kinds tells more than comparing the counts: one descriptor closed and one
        // of another kind left open would give the same total.
        EXPECT_EQ(sample.descriptorKinds, first.descriptorKinds) << "cycle " << sample.cycle;
    }
}

// A run killed while a body comes in leaves its part file; the next start
// on that folder removes it.
TEST(Headless, PartFilesOfAKilledRunAreGoneAfterTheNextStart) {
    // Switched off between the two runs. The second run then has nothing to download, so an empty
    // part folder at its end is due to the cleaning and not to the file having been completed.
    std::atomic<bool> listsTheFile{true};
    std::atomic<bool> released{false};
    TestHttpServer server;
    server.Server().Get("/page.html", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(listsTheFile ? "<a href=\"half.jpg\">half</a>" : "<p>nothing</p>",
                             "text/html");
    });
    server.Server().Get("/half.jpg", [&](const httplib::Request&, httplib::Response& response) {
        // Announces 200000 bytes but sends only the first 100000. The next call comes with offset
        // 100000, waits there until released and then returns false, which breaks the answer off.
        // Meanwhile the program sits in the middle of the body with its part file open.
        response.set_content_provider(
            200000, "image/jpeg", [&](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset >= 100000) {
                    while (!released) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                    return false;
                }
                const std::string half(100000, 'h');
                return sink.write(half.data(), half.size());
            });
    });
    server.Start();
    TempFolder folder;
    RegisterPage(folder, "Gallery", server.Url("/page.html"), "10");
    const auto partFiles = [&] {
        // Hidden files are listed too, so a part file whose name starts with a dot would not be
        // missed.
        return QDir(folder.File("parts")).entryList(QDir::Files | QDir::Hidden);
    };

    QProcess process;
    process.setProgram(PIKOMIKE_EXECUTABLE);
    process.setArguments({"--once", "--folder", folder.Path()});
    process.start();
    ASSERT_TRUE(process.waitForStarted());
    for (int i = 0; i < 2000 && partFiles().isEmpty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // SIGKILL cannot be caught, so the program gets no chance to remove the part file on its way
    // out.
    process.kill();
    process.waitForFinished();
    // Lets the handler leave its loop, so that its server thread is free again and the server can
    // be shut down at the end.
    released = true;
    // Makes sure that the killed run really left something behind; otherwise the empty list at the
    // end would prove nothing.
    ASSERT_EQ(partFiles().size(), 1);

    listsTheFile = false;
    const ProcessRun run = Pikomike({"--once", "--folder", folder.Path()});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(partFiles(), QStringList());
}

// A part folder that is a link to another folder: that folder is neither
// emptied nor written to, and the bodies come through a real part folder.
TEST(Headless, APartFolderThatIsALinkIsNeitherEmptiedNorWrittenThrough) {
    TestHttpServer server;
    server.Server().Get("/page.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"(<a href="one.jpg">1</a>)", "text/html");
    });
    server.Server().Get("/one.jpg", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("body of one.jpg", "image/jpeg");
    });
    server.Start();
    TempFolder folder;
    RegisterPage(folder, "Gallery", server.Url("/page.html"), "10");
    storage::SettingsFile(folder.Path(), "pikomike")
        .WriteIni("Default", "SavePath", "%App%\\saved\\");
    const TempFolder elsewhere;
    // The name looks like that of a part file, so a cleaning that followed the link would remove
    // it, and a download that wrote through the link could overwrite it.
    elsewhere.Write("1.part", "someone else's");
    // The first argument is the target and the second the link, so "parts" in the program folder
    // now leads to the other folder.
    ASSERT_TRUE(QFile::link(elsewhere.Path(), folder.File("parts")));

    const ProcessRun run = Pikomike({"--once", "--folder", folder.Path()});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(folder.Read("saved/one.jpg"), "body of one.jpg");
    // Lists files, folders and links alike, so anything added beside 1.part would show, whatever
    // its type.
    EXPECT_EQ(QDir(elsewhere.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"1.part"}));
    EXPECT_EQ(elsewhere.Read("1.part"), "someone else's");
    const QFileInfo parts(folder.File("parts"));
    // isDir() follows links and would be true for the link as well, so isSymLink() is needed to
    // show that a real folder has taken its place.
    EXPECT_TRUE(parts.isDir() && !parts.isSymLink());
}
