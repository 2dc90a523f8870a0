// From registered pages to files on disk: the session's start press scans a
// direct-mode page and a sub-page gallery on a local server and dispatches
// what they list.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <mutex>

#include "QStringPrinter.h"
#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "mainwindow/Session.h"

namespace {

// The session's clock is fixed at this moment, so the expected names can be spelled out: the date
// gives the prefix 12_21 and, in the dated template, the folder 2026.
const QDateTime kNow(QDate(2026, 12, 21), QTime(23, 59));

// The same size and seed give the same bytes on each run. Zero bytes and line-end bytes can turn
// up anywhere, so a transfer that treated a file as text would show as a difference.
std::string RandomBytes(int size, quint32 seed) {
    QRandomGenerator random(seed);
    std::string bytes(std::size_t(size), '\0');
    for (char& byte : bytes) {
        byte = char(random.bounded(256));
    }
    return bytes;
}

// The members' order matters. The handlers use files, mutex and the two maps from the server's
// threads, so these are declared before the server and destroyed after it. The session comes last
// and goes first, while the folder and dialogs it was given still exist.
class EndToEndTest : public testing::Test {
  protected:
    EndToEndTest() {
        files = {{"a.jpg", RandomBytes(70000, 1)},
                 {"b.png", RandomBytes(1, 2)},
                 {"c.zip", RandomBytes(300000, 3)},
                 {"g1.jpg", RandomBytes(5000, 4)},
                 {"g2.jpg", RandomBytes(123457, 5)}};
        auto& http = server.Server();
        // Five links: three files that exist, gone.jpg, which is missing from files and gets the
        // 404, and an ordinary page. The count of six log records in the gallery test leaves no
        // room for one about other.html.
        http.Get("/direct.html", [](const httplib::Request&, httplib::Response& reply) {
            reply.set_content(R"(<body><a href="files/a.jpg">a</a> <a href="files/b.png">b</a>
<a href="files/c.zip">c</a> <a href="files/gone.jpg">gone</a> <a href="other.html">page</a></body>)",
                              "text/html");
        });
        http.Get("/gallery.html", [](const httplib::Request&, httplib::Response& reply) {
            reply.set_content(R"(<a href="sub/g1.jpg.htm"><img src="t/g1.jpg"></a>
<a href="sub/g2.jpg.htm"><img src="t/g2.jpg"></a>)",
                              "text/html");
        });
        // For /sub/g1.jpg.htm the match is "g1", and ../files/g1.jpg resolves to /files/g1.jpg.
        // Nothing is routed for the thumbnail beside it.
        http.Get(R"(/sub/(g\d)\.jpg\.htm)",
                 [](const httplib::Request& request, httplib::Response& reply) {
                     const std::string name = request.matches[1];
                     reply.set_content("<a href=\"../files/" + name + ".jpg\"><img src=\"t/" +
                                           name + ".jpg\"></a>",
                                       "text/html");
                 });
        // Thumbnails leading to one page per photo, each page with the other's
        // thumbnail beside its photo.
        http.Get("/slides.html", [](const httplib::Request&, httplib::Response& reply) {
            reply.set_content(R"(<a href="slide/1.html"><img src="t/g1.jpg"></a>
<a href="slide/2.html"><img src="t/g2.jpg"></a>)",
                              "text/html");
        });
        // Page 1 links to 2.html through g2's thumbnail and shows files/g1.jpg as a plain image
        // without a link, so the photo has to be found by its img tag.
        http.Get(R"(/slide/(\d)\.html)",
                 [](const httplib::Request& request, httplib::Response& reply) {
                     const std::string n = request.matches[1];
                     const std::string other = n == "1" ? "2" : "1";
                     reply.set_content("<a href=\"" + other + ".html\"><img src=\"../t/g" + other +
                                           ".jpg\"></a><img src=\"../files/g" + n +
                                           ".jpg\" width=800 height=600>",
                                       "text/html");
                 });
        http.Get("/loop.html", [](const httplib::Request&, httplib::Response& reply) {
            reply.set_redirect("/loop.html");
        });
        http.Get(R"(/files/(.+))",
                 [this](const httplib::Request& request, httplib::Response& reply) {
                     {
                         // The inner block frees the mutex before the reply is built. Requests are
                         // counted ahead of the lookup, so one for a missing file counts too.
                         const std::lock_guard lock(mutex);
                         ++fetched[request.matches[1]];
                         referers[request.matches[1]] = request.get_header_value("REFERER");
                     }
                     const auto it = files.find(request.matches[1]);
                     if (it == files.end()) {
                         reply.status = 404;
                         reply.set_content("not here", "text/plain");
                         return;
                     }
                     reply.set_content(it->second, "application/octet-stream");
                 });
        // Started last, so that no request can arrive before the routes and the file table are
        // complete.
        server.Start();
    }

    // The page's name is also its settings section. A test that needs another INTERVAL writes it
    // over this one before Press().
    void Register(const QString& name, const std::string& path) {
        session.Pages.AccessPageList({}, {}, "NEW", name);
        session.Settings.WriteIni(name, "URL", server.Url(path));
        session.Settings.WriteIni(name, "INTERVAL", "10");
    }
    // The click returns when the start pass is over, which is why tests look at the disk straight
    // afterwards without waiting.
    void Press() {
        session.Settings.WriteIni("CONF", "TIMEOUT", "10");
        session.LoadStartupSettings();
        session.RunControl.Command2_Click();
    }
    QByteArray Expected(const std::string& name) const {
        return QByteArray::fromStdString(files.at(name));
    }

    // Takes the mutex itself, so a caller already holding it would deadlock; such tests read the
    // map directly. A name not yet requested gives 0.
    int Fetched(const std::string& name) {
        const std::lock_guard lock(mutex);
        return fetched[name];
    }

    // Filled before the server starts and left unchanged, so it is read without the mutex. The
    // mutex guards fetched and referers.
    std::map<std::string, std::string> files;
    std::mutex mutex;
    std::map<std::string, int> fetched;           // requests per file name
    std::map<std::string, std::string> referers;  // the last referer of each file
    TestHttpServer server;
    TempFolder folder;
    RecordingDialogs dialogs;
    mainwindow::Session session{folder.Path(), "pikomike", dialogs, [] {}, [] { return kNow; }};
};

}  // namespace

TEST_F(EndToEndTest, DirectPageFilesLandByteForByteUnderTheDefaultTemplate) {
    Register("Direct", "/direct.html");
    Press();
    for (const char* name : {"a.jpg", "b.png", "c.zip"}) {
        EXPECT_EQ(folder.Read(QStringLiteral("12_21") + name), Expected(name)) << name;
    }
    // The 404's body, "not here", must not end up on disk under the photo's name.
    EXPECT_FALSE(folder.Exists("12_21gone.jpg"));
    EXPECT_TRUE(session.Log.Text().contains("\tSize=1.1 404")) << session.Log.Text().toStdString();
    EXPECT_EQ(session.Scan.EntryList().Count(), 0);
}

TEST_F(EndToEndTest, GalleryAndDirectPageUnderADatedTitledTemplate) {
    // The template stands in Default and so serves both pages. Its backslashes become folders:
    // %Title% is the page's name, giving 2026/Gallery/g1.jpg, without the 12_21 prefix of the
    // default template.
    session.Settings.WriteIni("Default", "SavePath", "%App%\\%Year%\\%Title%\\");
    Register("Gallery", "/gallery.html");
    Register("Direct page", "/direct.html");
    Press();
    EXPECT_EQ(folder.Read("2026/Gallery/g1.jpg"), Expected("g1.jpg"));
    EXPECT_EQ(folder.Read("2026/Gallery/g2.jpg"), Expected("g2.jpg"));
    EXPECT_EQ(folder.Read("2026/Direct page/a.jpg"), Expected("a.jpg"));
    EXPECT_EQ(folder.Read("2026/Direct page/c.zip"), Expected("c.zip"));
    const QStringList records = session.Log.Text().split("\r\n", Qt::SkipEmptyParts);
    EXPECT_EQ(records.count(), 6) << session.Log.Text().toStdString();  // five files and the 404
}

TEST_F(EndToEndTest, ThePhotosBehindAGallerysThumbnailsLandWithTheGalleryAsReferer) {
    Register("Slides", "/slides.html");
    session.Settings.WriteIni("Slides", "LAYOUT", "2");
    session.Settings.WriteIni("Slides", "INTERVAL", "1");
    Press();
    EXPECT_EQ(folder.Read("12_21g1.jpg"), Expected("g1.jpg"));
    EXPECT_EQ(folder.Read("12_21g2.jpg"), Expected("g2.jpg"));
    const QString gallery = server.Url("/slides.html");
    const platform::RowList& origins = session.Scan.ListView2();
    ASSERT_EQ(origins.Count(), 2);
    // Rows count from 1, and row n holds the photo, the page it was found on and the gallery. One
    // fetch per photo shows that the other page's thumbnail link did not queue it twice.
    for (int row = 1; row <= 2; ++row) {
        const std::string n = std::to_string(row);
        EXPECT_EQ(origins.Row(row), (QStringList{server.Url("/files/g" + n + ".jpg"),
                                                 server.Url("/slide/" + n + ".html"), gallery}));
        const std::lock_guard lock(mutex);
        EXPECT_EQ(fetched["g" + n + ".jpg"], 1);
        EXPECT_EQ(QString::fromStdString(referers["g" + n + ".jpg"]), gallery);
    }
    // A referer set for a photo's page is the referer of its photo.
    session.Settings.WriteIni(server.Url("/slide/2.html"), "REF", "http://ref.example/2");
    session.RunControl.Timer1_Timer();
    // Locked only after the tick: the handlers need this mutex to answer, so holding it during the
    // pass would stall the transfers.
    const std::lock_guard lock(mutex);
    EXPECT_EQ(fetched["g2.jpg"], 2);
    EXPECT_EQ(referers["g2.jpg"], "http://ref.example/2");
}

// Two pages on the schedule, the second a redirect loop that lists nothing:
// the start pass and every tick fetch the first page's files once each, and
// the queue is empty after every cycle.
TEST_F(EndToEndTest, EveryCycleFetchesTheFilesOfAPageFollowedByOneThatListsNothing) {
    Register("Direct", "/direct.html");
    Register("Loop", "/loop.html");
    session.Settings.WriteIni("Direct", "INTERVAL", "1");
    session.Settings.WriteIni("Loop", "INTERVAL", "1");
    Press();
    // Press() made cycle 1, and the tick at the end of the body makes the next one. The clock
    // stands still throughout, so an INTERVAL of 1 is used up by ticks and not by elapsed time.
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        for (const char* name : {"a.jpg", "b.png", "c.zip"}) {
            EXPECT_EQ(Fetched(name), cycle) << name;
            EXPECT_EQ(folder.Read(QStringLiteral("12_21") + name), Expected(name)) << name;
        }
        EXPECT_EQ(session.Scan.EntryList().Count(), 0);
        session.RunControl.Timer1_Timer();
    }
}
