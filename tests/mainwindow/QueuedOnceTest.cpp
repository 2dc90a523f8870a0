// Whole passes of a session against a local server that counts every GET:
// each address is fetched and counted once per pass, however often it is
// found while it waits or is on its way.
#include <gtest/gtest.h>

#include <QDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "GalleryFolder.h"
#include "QStringPrinter.h"
#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "mainwindow/Session.h"

namespace {

// Pages from `pages`; every other path is a file, held until Release() while
// `hold` is set. /bad.jpg breaks off in the middle of its body.
class CountingServer {
  public:
    explicit CountingServer(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
        server_.Server().Get(
            "/bad.jpg", [this](const httplib::Request& request, httplib::Response& response) {
                Count(request.path);
                response.set_content_provider(100, "image/jpeg",
                                              [](size_t, size_t, httplib::DataSink& sink) {
                                                  sink.write("abc", 3);
                                                  return false;
                                              });
            });
        server_.Server().Get("/(.*)",
                             [this](const httplib::Request& request, httplib::Response& response) {
                                 Count(request.path);
                                 const auto page = pages_.find(request.matches[1]);
                                 if (page != pages_.end()) {
                                     response.set_content(page->second, "text/html");
                                     return;
                                 }
                                 while (hold && !released_) {
                                     std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                 }
                                 response.set_content("body of " + request.path, "image/jpeg");
                             });
        server_.Start();
    }
    ~CountingServer() { released_ = true; }

    void Release() { released_ = true; }
    QString Url(const std::string& path) const { return server_.Url(path); }
    // GETs of `path` so far.
    int Gets(const std::string& path) {
        const std::lock_guard lock(mutex_);
        return gets_[path];
    }
    int FileGets() const { return fileGets_; }

    std::atomic<bool> hold{false};

  private:
    void Count(const std::string& path) {
        const std::lock_guard lock(mutex_);
        ++gets_[path];
        fileGets_ += path.ends_with(".jpg") || path.ends_with(".jpeg");
    }

    const std::map<std::string, std::string> pages_;
    std::mutex mutex_;
    std::map<std::string, int> gets_;
    std::atomic<int> fileGets_{0};
    std::atomic<bool> released_{false};
    TestHttpServer server_;  // last: stopped before the rest goes
};

// A session on a fresh folder whose one page, "Gallery", is `pageUrl`, its
// files saved in `saved/`; every pass it tells is kept.
struct Watching {
    explicit Watching(const QString& pageUrl) {
        WriteGalleryFolder(folder, pageUrl);
        session.LoadStartupSettings();
        QObject::connect(&session.Summary, &mainwindow::PassSummary::Ended,
                         [this](const mainwindow::PassTally& tally) { told.push_back(tally); });
    }
    QStringList Saved() const {
        return QDir(folder.File("saved")).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    TempFolder folder;
    RecordingDialogs dialogs;
    mainwindow::Session session{folder.Path(), "pikomike", dialogs};
    std::vector<mainwindow::PassTally> told;
};

}  // namespace

// x.jpeg is named by both "jpe" and "jpeg", straight on the page or in the
// thumbnail that leads to its sub-page: one sub-page load, one GET, one file.
TEST(QueuedOnce, AFileNamedByTwoExtensionsIsFetchedAndCountedOnce) {
    const std::map<std::string, std::string> pages = {
        {"direct.html", R"(<a href="files/x.jpeg">x</a><a href="files/y.jpg">y</a>)"},
        {"gallery.html", R"(<a href="sub/x.jpeg.htm"><img src="thumbs/x.jpeg"></a>
                            <a href="sub/y.jpg.htm"><img src="thumbs/y.jpg"></a>)"},
        {"sub/x.jpeg.htm", R"(<a href="../files/x.jpeg"><img src="thumbs/x.jpeg"></a>)"},
        {"sub/y.jpg.htm", R"(<a href="../files/y.jpg"><img src="thumbs/y.jpg"></a>)"},
    };
    for (const std::string page : {"/direct.html", "/gallery.html"}) {
        SCOPED_TRACE(page);
        CountingServer server(pages);
        Watching watching(server.Url(page));
        ASSERT_TRUE(watching.session.Settings.WriteIni("CONF", "EXT", "jpe jpeg jpg"));
        watching.session.RunControl.Command2_Click();

        EXPECT_EQ(server.Gets("/files/x.jpeg"), 1);
        EXPECT_EQ(server.Gets("/files/y.jpg"), 1);
        if (page == "/gallery.html") {
            EXPECT_EQ(server.Gets("/sub/x.jpeg.htm"), 1);
            EXPECT_EQ(server.Gets("/sub/y.jpg.htm"), 1);
        }
        EXPECT_EQ(watching.Saved(), (QStringList{"x.jpeg", "y.jpg"}));
        ASSERT_EQ(watching.told.size(), 1u);
        EXPECT_EQ(watching.told[0].saved, 2);
        EXPECT_EQ(watching.told[0].failed, 0);
    }
}

// A tick comes once sixteen files have been asked for: the server holds them
// back in every slot, and the rest wait for one. Its scan queues none of them
// again. Once the pass has ended, the next one fetches every file anew, and
// the file that fails is retried as usual all along.
TEST(QueuedOnce, ATickQueuesNothingStillWaitingOrOnItsWayAndTheNextPassFetchesAll) {
    constexpr int kFiles = 20;
    std::string page = R"(<a href="/bad.jpg">bad</a>)";
    for (int index = 1; index <= kFiles; ++index) {
        page += "<a href=\"/files/f" + std::to_string(index) + ".jpg\">f</a>";
    }
    CountingServer server({{"page.html", page}});
    server.hold = true;
    Watching watching(server.Url("/page.html"));
    bool ticked = false;
    QTimer whenAllSlotsAreBusy;
    QObject::connect(&whenAllSlotsAreBusy, &QTimer::timeout, [&] {
        if (ticked || server.FileGets() < 16) {
            return;
        }
        ticked = true;
        watching.session.RunControl.Timer1_Timer();
        server.Release();
    });
    whenAllSlotsAreBusy.start(5);
    watching.session.RunControl.Command2_Click();
    ASSERT_TRUE(ticked);

    EXPECT_EQ(server.Gets("/page.html"), 2);
    for (int index = 1; index <= kFiles; ++index) {
        EXPECT_EQ(server.Gets("/files/f" + std::to_string(index) + ".jpg"), 1) << index;
    }
    EXPECT_EQ(watching.Saved().size(), kFiles);
    ASSERT_EQ(watching.told.size(), 1u);
    EXPECT_EQ(watching.told[0].saved, kFiles);
    // Fetched four times, as two retries give, and given up once.
    EXPECT_EQ(server.Gets("/bad.jpg"), 4);
    EXPECT_EQ(watching.told[0].givenUp, 1);

    watching.session.RunControl.Timer1_Timer();
    for (int index = 1; index <= kFiles; ++index) {
        EXPECT_EQ(server.Gets("/files/f" + std::to_string(index) + ".jpg"), 2) << index;
    }
    ASSERT_EQ(watching.told.size(), 2u);
    EXPECT_EQ(watching.told[1].saved, kFiles);
    EXPECT_EQ(server.Gets("/bad.jpg"), 8);
    EXPECT_EQ(watching.told[1].givenUp, 1);
}
