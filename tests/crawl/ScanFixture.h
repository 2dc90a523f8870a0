#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QStringPrinter.h"
#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "crawl/DownloadHistory.h"
#include "crawl/PageScan.h"
#include "platform/core/EventLoop.h"
#include "platform/core/RowList.h"
#include "platform/net/CurlMulti.h"
#include "storage/SettingsFile.h"

// The fixture site, served under /site/ (relative targets stay on it).
inline const std::map<std::string, std::string> kSite = {
    // Straight file links.
    {"direct.html",
     R"(<html><body>
<a href="files/a.jpg">a</a>
<a href="files/B.JPG">B</a>
<a href="files/c.jpeg">c</a>
<a href="play.cgi?f=mp3">listen</a>
<a href="files/a8f3.jpg">ad</a>
<a href="files/A8F3.jpg">A8</a>
<a href="get.cgi?page=A.HTML&amp;f=1.jpg">query</a>
<a href="old.htm/x.jpg">old</a>
<a href="next.html">next</a>
<a href="files/d.png">d</a>
</body></html>)"},
    // A thumbnail gallery with one sub-page per file.
    {"gallery.html",
     R"(<html><body>
<a href="sub/p1.jpg.htm"><img src="thumbs/p1.jpg"></a>
<a href="sub/p2.jpg.htm?size=big"><img src="thumbs/p2.jpg"></a>
<a href="sub/p3.jpg.htm"><img src="thumbs/p3.jpg"></a>
<a href="sub/p4.jpg.htm"><img src="thumbs/p4.gif" alt="jpg"></a>
<a href="files/set.zip">zip file</a>
<a href="docs/readme">txt notes</a>
<a href="files/B.JPG">jpg big</a>
</body></html>)"},
    {"sub/p1.jpg.htm",
     R"(<html><body><a href="../gallery.html">back</a>
<a href="../files/other.jpg"><img src="thumbs/p1.jpg" width="600"></a>
<a href="../files/p1.jpg"><img src="thumbs/p1.jpg"></a>
<a href="../files/p1-copy.jpg"><img src="thumbs/p1.jpg"></a></body></html>)"},
    {"sub/p2.jpg.htm", R"(<a href="../files/p2.jpg"><img src="thumbs/p2.jpg"></a>)"},
    {"sub/p3.jpg.htm", R"(<a href="../files/p3.jpg"><img src="big/p3.jpg"></a>)"},
    {"sub/p4.jpg.htm", R"(<a href="../files/p4.jpg"><img src="thumbs/p4.gif" alt="jpg"></a>)"},
    // A gallery whose first sub-page never answers.
    {"slow.html",
     R"(<a href="/hold/h1.jpg.htm"><img src="thumbs/h1.jpg"></a>
<a href="files/after.zip">zip</a>)"},
    // Links to other hosts (never loaded: the scan loads pages, not files).
    {"elsewhere.html",
     R"(<a href="http://ads.example/x.jpg">x</a>
<a href="http://mirror.example/ADS.example/y.jpg">y</a>
<a href="http://cdn.example/z.jpg">z</a>)"},
    // A gallery whose thumbnails, and the file link of each sub-page, are
    // made by scripts.
    {"script-gallery.html",
     R"(<html><body><a href="files/static.zip">zip</a>
<script>
['s1', 's2'].forEach(function (name) {
  document.write('<a href="sub/' + name + '.jpg.htm"><img src="thumbs/' + name + '.jpg"></a>');
});
</script></body></html>)"},
    {"sub/s1.jpg.htm",
     R"(<body><script>setTimeout(function () {
  document.body.insertAdjacentHTML('beforeend',
    '<a href="../files/s1.jpg"><img src="thumbs/s1.jpg"></a>');
}, 200);</script></body>)"},
    {"sub/s2.jpg.htm",
     R"(<body><script>fetch('../s2.txt').then(function (r) { return r.text(); }).then(function (t) {
  document.body.insertAdjacentHTML('beforeend', t);
});</script></body>)"},
    {"s2.txt", R"(<a href="../files/s2.jpg"><img src="thumbs/s2.jpg"></a>)"},
    // A page whose scripts never stop adding links.
    {"script-ticker.html",
     R"(<body><a href="files/t0.jpg">t0</a><script>var n = 0; setInterval(function () {
  n += 1; document.body.insertAdjacentHTML('beforeend', '<a href="files/t' + n + '.jpg">t</a>');
}, 50);</script></body>)"},
    {"error-text.html", R"(<body><h1>ページを表示できません。</h1><a href="x.jpg">x</a></body>)"},
    // A gallery whose thumbnails lead to one page per photo, of any name.
    {"slides/index.html",
     R"(<html><body><header><a href="index.html"><img src="../logo.png" alt="home"></a></header>
<a href="slide_01.html"><img src="thumbs/1.jpg" width="100" height="75"></a>
<a href="photo_2.html#view"><img src="thumbs/2.jpg" width="100" height="75"></a>
<a href="view.php?id=3"><img src="thumbs/3.jpg" width="100" height="75"></a>
<a href="four/"><img src="thumbs/4.jpg" width="100" height="75"></a>
<a href="photo_2.html"><img src="thumbs/2.jpg"></a>
<a href="http://127.0.0.1:1/never.html">no thumbnail</a></body></html>)"},
    // The photo in an anchor to the next page, beside the next thumbnail.
    {"slides/slide_01.html",
     R"(<header><a href="index.html"><img src="../logo.png" alt="home"></a></header>
<a href="photo_2.html"><img src="photos/1.jpg" width="800" height="600"></a>
<p><a href="photo_2.html"><img src="thumbs/2.jpg" width="100" height="75"> next</a></p>)"},
    // Loaded lazily, of no declared size, between the thumbnails.
    {"slides/photo_2.html",
     R"(<a href="slide_01.html"><img src="thumbs/1.jpg"></a>
<img src="../placeholder.gif" data-src="photos/2.jpg">
<a href="view.php?id=3"><img src="thumbs/3.jpg"></a>)"},
    // A link to the photo's full size beside a smaller copy.
    {"slides/view.php",
     R"(<a href="photo_2.html"><img src="thumbs/2.jpg"></a>
<img src="photos/3-scaled.jpg" width="640" height="480">
<a href="photos/3.jpg">元のサイズ</a>
<a href="four/"><img src="thumbs/4.jpg"></a>)"},
    // Its own thumbnail shown as the current one, and a responsive photo.
    {"slides/four/",
     R"(<a href="../view.php?id=3"><img src="../thumbs/3.jpg"></a>
<img src="../thumbs/4.jpg" class="current">
<picture><source srcset="../photos/4-800.jpg 800w, ../photos/4-1600.jpg 1600w">
<img src="../photos/4-800.jpg"></picture>)"},
    // A gallery of a page that is gone and of one that shows no photo.
    {"slides/broken.html",
     R"(<a href="gone.html"><img src="thumbs/9.jpg"></a><a href="empty.html"><img src="thumbs/8.jpg"></a>
<img src="photos/shown.jpg">)"},
    {"slides/empty.html", R"(<p>Soon.</p><a href="broken.html"><img src="thumbs/9.jpg"></a>)"},
    // A page that shows its photos: lazily, responsively, or in an anchor.
    {"shown/lazy.html",
     R"(<header><img src="../logo.png"></header>
<img src="placeholder.gif" data-src="photos/a.jpg" alt="a">
<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" data-srcset="photos/b-400.jpg 400w, photos/b-800.jpg 800w">
<img src="photos/c.jpg" srcset="photos/c@2x.jpg 2x, photos/c@1.5x.jpg 1.5x">
<picture><source srcset="photos/d.webp" type="image/webp">
<source srcset="photos/d-800.jpg 800w, photos/d-1600.jpg 1600w"><img src="photos/d.jpg"></picture>
<a href="photos/e-full.jpg"><img src="photos/e-thumb.jpg"></a>
<a href="notes.pdf">notes</a>
<img src="photos/a.jpg">
<img src="http://banner.example/a8/ad.gif">
<img src="icon.svg?v=2">
<a href="page2.html"><img src="photos/f.jpg"></a>)"},
    // Photos shown, and no anchor to a file.
    {"shown/plain.html",
     R"(<img src="photos/p1.jpg"><img data-src="photos/p2.jpg" src="ph.gif"><a href="more.html">more</a>)"},
};

// A program folder with its settings file, the page scan, and a local server:
//   /site/<path>  the pages of kSite (404 for others)
//   /gate/<path>  the same, answered once the test opens the gate; on its
//                 arrival `onGate` runs on the test's thread
//   /hold/<path>  answers only when the test ends
//   /image.png    a few bytes of a PNG picture
// Every request is recorded in arrival order with the headers the scan sends.
class ScanTest : public testing::Test {
  protected:
    struct Request {
        std::string path;
        std::string referer;    // the REFERER line
        std::string agentLine;  // the USER_AGENT line
        std::string userAgent;  // User-Agent
        int order;              // from `sequence`
    };

    ScanTest() {
        auto& http = server.Server();
        http.Get("/site/(.+)", [this](const httplib::Request& request, httplib::Response& reply) {
            Record(request);
            Serve(request.matches[1], reply);
        });
        http.Get("/gate/(.+)", [this](const httplib::Request& request, httplib::Response& reply) {
            Record(request);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this] {
                    if (onGate) {
                        onGate();
                    }
                },
                Qt::QueuedConnection);
            while (!gateOpen && !released) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            Serve(request.matches[1], reply);
        });
        http.Get("/hold/(.+)", [this](const httplib::Request& request, httplib::Response& reply) {
            Record(request);
            while (!released) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            reply.set_content("<body>late</body>", "text/html");
        });
        http.Get("/image.png", [this](const httplib::Request& request, httplib::Response& reply) {
            Record(request);
            static const char kPng[] = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01";
            reply.set_content(std::string(kPng, sizeof kPng - 1), "image/png");
        });
        server.Start();
    }

    // The scan and the multi handle go first, closing their connections, so
    // the server stops at once.
    ~ScanTest() override { released = true; }

    QString Site(const std::string& path) const { return server.Url("/site/" + path); }

    void Set(const QString& section, const QString& key, const QString& value) {
        ASSERT_TRUE(settings.WriteIni(section, key, value));
    }

    std::vector<Request> Requests() {
        const std::lock_guard lock(mutex);
        return requests;
    }
    // How often `path` was requested.
    int Count(const std::string& path) {
        int count = 0;
        for (const Request& request : Requests()) {
            count += request.path == path;
        }
        return count;
    }

    static std::vector<QStringList> RowsOf(const platform::RowList& list) {
        std::vector<QStringList> rows;
        for (int row = 1; row <= list.Count(); ++row) {
            rows.push_back(list.Row(row));
        }
        return rows;
    }

    TempFolder folder;
    storage::SettingsFile settings{folder.Path(), "pikomike"};
    RecordingDialogs dialogs;
    std::function<void()> onGate;  // used on the test's thread only
    std::atomic<bool> gateOpen{false};
    std::atomic<bool> released{false};
    std::atomic<int> sequence{0};
    std::mutex mutex;
    std::vector<Request> requests;
    TestHttpServer server;
    platform::CurlMulti multi;
    crawl::DownloadHistory history{folder.Path()};
    crawl::PageScan scan{settings, history, multi, dialogs};

  private:
    void Record(const httplib::Request& request) {
        const std::lock_guard lock(mutex);
        requests.push_back({request.path, request.get_header_value("REFERER"),
                            request.get_header_value("USER_AGENT"),
                            request.get_header_value("User-Agent"), ++sequence});
    }

    static void Serve(const std::string& page, httplib::Response& reply) {
        const auto it = kSite.find(page);
        if (it == kSite.end()) {
            reply.status = 404;
            return;
        }
        reply.set_content(it->second, "text/html; charset=UTF-8");
    }
};
