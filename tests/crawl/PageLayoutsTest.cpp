// The two layouts besides the automatic one: the images a page shows, and
// the pages behind its thumbnails.
#include "crawl/PageLayouts.h"

#include "ScanFixture.h"
#include "crawl/ScanSettings.h"
#include "storage/DefaultExtensions.h"

namespace {

using Rows = std::vector<QStringList>;

// The default kinds decide which addresses count as files in the two parser tests below. The
// expectations rely on jpg being among them and on webp and heic being outside them.
const QStringList kExtensions = crawl::ExtensionList(storage::kDefaultExtensions);
constexpr char kGallery[] = "http://photos.example/trip/index.html";

// Parses a snippet without any server. The address matters as much as the markup, since it is the
// base for the snippet's relative links and images.
platform::HtmlDocument Page(const char* html, const char* address) {
    return platform::HtmlDocument::Parse(QString::fromUtf8(html), address);
}

TEST(PageLayouts, TheLargestVariantOfAnImageIsOneOfAConfiguredKind) {
    const struct {
        const char* html;
        const char* largest;
    } cases[] = {
        {"<img src=s.jpg srcset='m.jpg 1.5x, l.jpg 2x, xl.webp 3x'>", "l.jpg"},
        {"<img src=s.jpg srcset='a.jpg 400w, b.jpg 1200w, c.jpg 800w'>", "b.jpg"},
        {"<img src=s.jpg srcset='same.jpg 1x, also.jpg 1x'>", "s.jpg"},
        {"<picture><source srcset='p.webp 1600w'><img src=p.jpg></picture>", "p.jpg"},
        {"<img src=photo.webp srcset='photo.heic 2x'>", ""},
    };
    for (const auto& c : cases) {
        // A picture element with its sources must still count as one image, or images[0] would not
        // stand for the whole snippet.
        const auto images = Page(c.html, kGallery).Images();
        ASSERT_EQ(images.size(), 1) << c.html;
        const QString largest = crawl::LargestVariant(images[0], kExtensions);
        // An empty expectation means no file at all. It must not get the folder prefix, or the
        // test would demand the folder's own address instead of an empty string.
        EXPECT_EQ(largest, *c.largest ? "http://photos.example/trip/" + QString(c.largest) : "")
            << c.html;
    }
}

// What the page behind a thumbnail gives, beside a gallery of two photos
// whose thumbnails lead to p1.html and p2.html (this page being p1.html).
TEST(PageLayouts, TheFileBehindAThumbnail) {
    // The logo and all.zip belong to the gallery itself, so finding them again on a photo's page
    // says nothing about that photo. The cases below repeat both to see them passed over.
    const auto gallery = Page(R"(<img src=logo.png>
<a href=p1.html><img src=t/1.jpg></a><a href=p2.html><img src=t/2.jpg></a>
<a href=all.zip>every photo</a>)",
                              kGallery);
    // Built once from the gallery's links and images and shared by all the cases, which differ
    // just in the markup of the photo's page.
    const crawl::Thumbnails thumbnails =
        crawl::GalleryThumbnails(gallery.Hrefs(), gallery.Images(), {kGallery}, kExtensions);
    // A suitable file link comes before any image, so f/1.jpg beats the 800 by 600 picture. Among
    // images, 800 by 600 (480000) beats 320 by 240 (76800), while home.png at 900 by 900 (810000)
    // loses because its anchor leads back to the gallery.
    const struct {
        const char* page;
        const char* file;
    } cases[] = {
        // The file link, but not one the gallery has too, nor one showing the
        // other photo's thumbnail.
        {"<a href=all.zip>all</a><a href=f/2.jpg><img src=t/2.jpg></a>"
         "<img src=big/1.jpg width=800 height=600><a href=f/1.jpg>full size</a>",
         "f/1.jpg"},
        // The largest image by its declared size, not the gallery's own images.
        {"<img src=logo.png width=2000 height=100><img src=small/1.jpg width=320 height=240>"
         "<img src=big/1.jpg width=800 height=600><a href=p2.html><img src=t/2.jpg></a>",
         "big/1.jpg"},
        // Never one in an anchor to the gallery; its own thumbnail when that is all.
        {"<a href=index.html><img src=home.png width=900 height=900></a><img src=t/1.jpg>",
         "t/1.jpg"},
        // Of no declared size, one outside the anchors to the other page first.
        {"<a href=p2.html><img src=next.jpg></a><img src=big/1.jpg>", "big/1.jpg"},
        {"<a href=p2.html><img src=big/1.jpg></a>", "big/1.jpg"},
        {"<p>gone</p><img src=t/2.jpg>", ""},
    };
    for (const auto& c : cases) {
        const auto page = Page(c.page, "http://photos.example/trip/p1.html");
        // The page's address tells which thumbnail is its own. For p1.html that is t/1.jpg,
        // accepted as a last resort, while t/2.jpg belongs to p2.html and yields nothing even when
        // it stands alone.
        const QString file = crawl::FileBehindThumbnail(page, "http://photos.example/trip/p1.html",
                                                        thumbnails, kExtensions);
        EXPECT_EQ(file, *c.file ? "http://photos.example/trip/" + QString(c.file) : "") << c.page;
    }
}

// Adds to the scan fixture a record of what the scan reports, so a test can compare messages and
// their order as well as the queued files.
class LayoutScanTest : public ScanTest {
  protected:
    LayoutScanTest() {
        QObject::connect(&scan, &crawl::PageScan::Trouble,
                         [this](const QString& text, const QString& address) {
                             troubles.push_back({text, address});
                         });
        QObject::connect(&scan, &crawl::PageScan::FoundNothing,
                         [this](const QString& name) { foundNothing << name; });
    }

    // Gives the queued addresses in queue order without the test site's prefix, so expectations
    // don't depend on the server's address. Rows count from 1, and the text is copied before the
    // prefix is cut out, which leaves the queue itself unchanged.
    QStringList Queued() {
        QStringList queued;
        for (int row = 1; row <= scan.EntryList().Count(); ++row) {
            queued << QString(scan.EntryList().Text(row)).remove(Site(""));
        }
        return queued;
    }

    // Text and address of each trouble in the order reported. It grows across scans until a test
    // clears it.
    Rows troubles;
    QStringList foundNothing;
};

TEST_F(LayoutScanTest, ThePagesBehindTheThumbnailsGiveOnlyThePhotosEachOnce) {
    const QString gallery = Site("slides/index.html");
    Set("Trip", "LAYOUT", "2");
    Set("CONF", "AGENT", "pikomike-test/3");
    // The second pass must find the same four files again, which shows that a scan without a
    // history file doesn't hold earlier finds against a page.
    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        scan.ScanPage("Trip", gallery);
        EXPECT_EQ(Queued(), (QStringList{"slides/photos/1.jpg", "slides/photos/2.jpg",
                                         "slides/photos/3.jpg", "slides/photos/4-1600.jpg"}));
        // Files still queued would not be queued a second time, so the next pass needs an empty
        // queue to show its own finds.
        scan.EntryList().Clear();
    }
    // Each found where its page showed it, that page led to from the gallery.
    EXPECT_EQ(RowsOf(scan.ListView2()),
              (Rows{{Site("slides/photos/1.jpg"), Site("slides/slide_01.html"), gallery},
                    {Site("slides/photos/2.jpg"), Site("slides/photo_2.html#view"), gallery},
                    {Site("slides/photos/3.jpg"), Site("slides/view.php?id=3"), gallery},
                    {Site("slides/photos/4-1600.jpg"), Site("slides/four/"), gallery}}));
    // Each page once a scan, photo_2 too, whose two thumbnails lead there;
    // the gallery's referer and agent on every load.
    for (const char* path :
         {"/site/slides/index.html", "/site/slides/slide_01.html", "/site/slides/photo_2.html",
          "/site/slides/view.php", "/site/slides/four/"}) {
        // Two requests are one for each pass. The path is compared without its query, so view.php
        // stands for view.php?id=3.
        EXPECT_EQ(Count(path), 2) << path;
    }
    const std::vector<Request> sent = Requests();
    // Five pages in two passes make ten requests, which leaves no room for a load of the photos
    // themselves.
    EXPECT_EQ(sent.size(), 10u);
    for (const Request& request : sent) {
        SCOPED_TRACE(request.path);
        EXPECT_EQ(QString::fromStdString(request.referer), gallery);
        EXPECT_EQ(request.agentLine, "pikomike-test/3");
    }
    EXPECT_EQ(troubles, Rows{});
}

TEST_F(LayoutScanTest, ThePagesBehindTheThumbnailsFollowTheHistoryAndTellTheirTrouble) {
    // The history line holds just the end of the address, and that is enough to keep photos/2.jpg
    // out of the queue.
    folder.Write("down.txt", "photos/2.jpg\r\n");
    Set("Trip", "LAYOUT", "2");
    scan.ScanPage("Trip", Site("slides/index.html"));
    EXPECT_EQ(Queued(), (QStringList{"slides/photos/1.jpg", "slides/photos/3.jpg",
                                     "slides/photos/4-1600.jpg"}));
    // The sub-page is loaded all the same, because its file is known, and can be compared with the
    // history, only after the page is read.
    EXPECT_EQ(Count("/site/slides/photo_2.html"), 1);

    // A page that is gone, and one with no photo.
    Set("Broken", "LAYOUT", "2");
    scan.ScanPage("Broken", Site("slides/broken.html"));
    // The sub-pages' troubles come first, in gallery order and under their own addresses, then the
    // summary under the gallery's. The earlier Trip scan added none, although a file was dropped
    // by the history.
    EXPECT_EQ(
        troubles,
        (Rows{{QStringLiteral("サムネイルの先のページを読み込めませんでした（404 Not Found）"),
               Site("slides/gone.html")},
              {QStringLiteral("サムネイルの先のページにファイルが見つかりません"),
               Site("slides/empty.html")},
              {QStringLiteral("「Broken」にファイルへのリンクが見つかりませんでした。"
                              "このページは「ページに表示された画像」にすると 3 個見つかります"),
               Site("slides/broken.html")}}));
}

TEST_F(LayoutScanTest, TheImagesAPageShowsAreItsFilesEachOnceInDocumentOrder) {
    Set("Lazy", "LAYOUT", "1");
    scan.ScanPage("Lazy", Site("shown/lazy.html"));
    // A linked notes.pdf takes its place among the images, so the order is that of the document
    // and not images first.
    EXPECT_EQ(Queued(),
              (QStringList{"logo.png", "shown/photos/a.jpg", "shown/photos/b-800.jpg",
                           "shown/photos/c@2x.jpg", "shown/photos/d-1600.jpg",
                           "shown/photos/e-full.jpg", "shown/notes.pdf", "shown/photos/f.jpg"}));
    const QString page = Site("shown/lazy.html");
    // The second and third columns are both the page, as no other page lies between it and the
    // file.
    EXPECT_EQ(scan.ListView2().Row(1), (QStringList{Site("logo.png"), page, page}));
    // Nothing but the page is loaded.
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_EQ(troubles, Rows{});
}

// The order of the cases matters: the queue is not cleared between them, so those expecting an
// empty queue must run before Sub, which finds files.
TEST_F(LayoutScanTest, APageInWhichNothingIsFoundSaysWhichLayoutWouldFindItsFiles) {
    const struct {
        const char* name;
        const char* path;
        const char* layout;
        // Null means that the scan must not report that it found nothing.
        const char* told;
    } cases[] = {
        {"Plain", "shown/plain.html", nullptr,
         "「Plain」にファイルへのリンクが見つかりませんでした。このページは"
         "「ページに表示された画像」にすると 2 個見つかります"},
        {"Trip", "slides/index.html", "0",
         "「Trip」にファイルへのリンクが見つかりませんでした。このページは"
         "「サムネイルの先のページ」にすると 4 個のサムネイルの先を調べます。"
         "「ページに表示された画像」にすると 5 個見つかります"},
        {"Sub", "gallery.html", "1", nullptr},
        {"Missing", "missing.html", "7", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        troubles.clear();
        foundNothing.clear();
        // A null layout leaves the setting unset. Each case has its own page name, so a layout
        // written for one doesn't carry over to the next.
        if (c.layout) {
            Set(c.name, "LAYOUT", c.layout);
        }
        scan.ScanPage(c.name, Site(c.path));
        if (c.told) {
            EXPECT_EQ(troubles, (Rows{{QString::fromUtf8(c.told), Site(c.path)}}));
            EXPECT_EQ(foundNothing, QStringList{c.name});
            EXPECT_EQ(scan.EntryList().Count(), 0);
        } else {
            // Only this signal is checked here, because a page that could not be loaded may report
            // a different trouble without counting as one in which nothing was found.
            EXPECT_EQ(foundNothing, QStringList{});
        }
    }
}

}  // namespace
