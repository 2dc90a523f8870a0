#include <QAbstractItemModel>
#include <utility>

#include "ScanFixture.h"

namespace {

using Rows = std::vector<QStringList>;

TEST_F(ScanTest, APageIsRequestedWithItsOwnAddressAndTheDefaultAgent) {
    const QString page = Site("direct.html");
    scan.ScanPage("direct", page);

    const std::vector<Request> sent = Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].referer, page.toStdString());
    EXPECT_EQ(sent[0].agentLine, "ie");
    EXPECT_EQ(sent[0].userAgent, "ie");
    EXPECT_EQ(scan.CurrentReferer(), page);
    EXPECT_EQ(scan.CurrentAgent(), "ie");
    EXPECT_FALSE(scan.ScanBusy());
    // A DocumentComplete that arrives outside a scan raises this flag, as the search start page
    // test shows; a finished scan leaves it down.
    EXPECT_FALSE(scan.Browser1Done());
}

// Written together when the pass's scans are done, or a second after the
// first of them when no pass says so; the last scan of an address wins.
TEST_F(ScanTest, EveryScanWritesThePageNameUnderItsAddress) {
    const QString page = Site("elsewhere.html");
    const QString other = Site("direct.html");
    Set(page, "URL", "old name");
    scan.ScanPage("a name", page);
    scan.ScanPage("b name", other);
    scan.ScanPage("other name", page);
    EXPECT_EQ(settings.ReadIni(page, "URL", ""), "old name");
    scan.StorePageNames();
    EXPECT_EQ(settings.ReadIni(page, "URL", ""), "other name");
    EXPECT_EQ(settings.ReadIni(other, "URL", ""), "b name");

    scan.ScanPage("a name", page);
    EXPECT_TRUE(
        platform::WaitUntil([&] { return settings.ReadIni(page, "URL", "") == "a name"; }, 5000));
}

TEST_F(ScanTest, AnEmptyPageNameDoesNothing) {
    scan.ScanPage("", Site("direct.html"));
    EXPECT_TRUE(Requests().empty());
    // "0" is the text before any scan has set it; a scan without a TIMEOUT would have made it
    // "10". The "-" below is the read's default, so no name was written either.
    EXPECT_EQ(scan.TimeOutText(), "0");
    EXPECT_EQ(settings.ReadIni(Site("direct.html"), "URL", "-"), "-");
}

TEST_F(ScanTest, TimeOutTextIsThePagesTimeOut) {
    const struct {
        const char* timeout;  // nullptr: not set
        const char* text;
    } cases[] = {{nullptr, "10"}, {"25", "25"}, {"007", "7"}, {"abc", "10"}, {"40000", "10"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeout ? c.timeout : "unset");
        if (c.timeout) {
            // The value stays in the settings file for the following rounds, so the unset case has
            // to come first in the table.
            Set("page", "TIMEOUT", c.timeout);
        }
        scan.ScanPage("page", Site("elsewhere.html"));
        EXPECT_EQ(scan.TimeOutText(), c.text);
    }
}

TEST_F(ScanTest, ExcludedDomainsOfFourCharactersOrMoreLeaveTheWholeQueueInExactCase) {
    scan.EntryList().Add({"http://ads.example/old.jpg", "earlier"});
    scan.EntryList().Add({"http://keep.example/k.jpg", "earlier"});
    // "cdn" has only three characters and is ignored, so z.jpg stays. "ads." has four and removes
    // both old.jpg, queued before this scan, and x.jpg from the page itself; ADS.example differs
    // in case and stays.
    scan.ExcludedDomains() = {"cdn", "ads."};
    scan.ScanPage("elsewhere", Site("elsewhere.html"));

    EXPECT_EQ(RowsOf(scan.EntryList()),
              (Rows{{"http://keep.example/k.jpg", "earlier"},
                    {"http://mirror.example/ADS.example/y.jpg", "elsewhere"},
                    {"http://cdn.example/z.jpg", "elsewhere"}}));
    // The candidate list is not filtered by domain.
    EXPECT_EQ(scan.ListView1().Count(), 3);
}

TEST_F(ScanTest, TheHistoryFileCountsAfreshOnEveryScan) {
    const QString host = QString("127.0.0.1:%1").arg(server.Port());
    folder.Write("down.txt", ("\"" + host + "/site/files/a.jpg\"\r\nFILES/D.PNG\r\n").toUtf8());
    scan.ScanPage("direct", Site("direct.html"));
    const auto queued = [](const QString& address) { return QStringList{address, "direct"}; };
    const Rows first{queued(Site("files/c.jpeg")), queued(Site("files/A8F3.jpg")),
                     queued(Site("files/d.png"))};
    EXPECT_EQ(RowsOf(scan.EntryList()), first);

    // A line that holds only the host rejects everything on it.
    folder.Write("down.txt", "127.0.0.1\r\n");
    scan.ScanPage("direct", Site("direct.html"));
    EXPECT_EQ(RowsOf(scan.EntryList()), first);
    EXPECT_EQ(scan.ListView1().Count(), 0);

    // Without a history the same links are new again; those still queued
    // stay where they are.
    ASSERT_TRUE(QFile::remove(folder.File("down.txt")));
    scan.ScanPage("direct", Site("direct.html"));
    EXPECT_EQ(RowsOf(scan.EntryList()),
              (Rows{first[0], first[1], first[2], queued(Site("files/a.jpg"))}));
}

TEST_F(ScanTest, TwoScansRequestedAtOnceRunOneAfterTheOther) {
    Set("second", "TIMEOUT", "33");
    // Order, on one counter with the server's requests, at which the first
    // scan queued its candidates, and the time-out text then.
    int firstQueued = 0;
    QString timeOutWhenFirstQueued;
    QObject context;
    QObject::connect(&scan.EntryList(), &QAbstractItemModel::rowsInserted, &context, [&] {
        if (firstQueued == 0) {
            firstQueued = ++sequence;
            timeOutWhenFirstQueued = scan.TimeOutText();
        }
    });
    bool busyWhenCalled = false;
    bool secondReturned = false;
    Rows secondCandidates;
    bool called = false;
    onGate = [&] {
        if (std::exchange(called, true)) {
            return;
        }
        busyWhenCalled = scan.ScanBusy();
        gateOpen = true;
        scan.ScanPage("second", Site("gallery.html"));
        secondReturned = true;
        secondCandidates = RowsOf(scan.ListView1());
    };
    scan.ScanPage("first", server.Url("/gate/direct.html"));

    EXPECT_TRUE(busyWhenCalled);
    ASSERT_TRUE(secondReturned);
    ASSERT_GT(firstQueued, 0);
    // The second call returned once its own scan had ended.
    ASSERT_EQ(secondCandidates.size(), 4u);
    EXPECT_EQ(secondCandidates.front(), (QStringList{Site("files/p1.jpg"), "second"}));
    const std::vector<Request> sent = Requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].path, "/gate/direct.html");
    for (std::size_t i = 1; i < sent.size(); ++i) {
        SCOPED_TRACE(sent[i].path);
        EXPECT_GT(sent[i].order, firstQueued);
    }
    EXPECT_EQ(Count("/site/gallery.html"), 1);
    // The second call set the time-out text before it waited.
    EXPECT_EQ(timeOutWhenFirstQueued, "33");
    ASSERT_EQ(scan.EntryList().Count(), 4 + 4);
    EXPECT_EQ(scan.EntryList().Text(4, 2), "first");
    EXPECT_EQ(scan.EntryList().Text(5, 2), "second");
    EXPECT_FALSE(scan.ScanBusy());
}

// A click inside one of the scan's own settings reads: waiting there would
// hold up the scan beneath, so the page is queued and the scan takes it next.
TEST_F(ScanTest, AScanRequestedInsideARunningScansStepIsQueued) {
    QObject context;
    bool called = false;
    bool busyOnReturn = false;
    int galleryRequestsOnReturn = -1;
    // Posted behind the scan's own continuation, so it runs in that step's
    // first settings read.
    QObject::connect(&scan.WebBrowser1(), &platform::WebBrowser::DocumentComplete, &context, [&] {
        if (called) {
            return;
        }
        called = true;
        QMetaObject::invokeMethod(
            &context,
            [&] {
                scan.ScanPage("second", Site("gallery.html"));
                busyOnReturn = scan.ScanBusy();
                galleryRequestsOnReturn = Count("/site/gallery.html");
            },
            Qt::QueuedConnection);
    });
    scan.ScanPage("first", Site("direct.html"));

    EXPECT_TRUE(busyOnReturn);
    EXPECT_EQ(galleryRequestsOnReturn, 0);
    ASSERT_TRUE(platform::WaitUntil([&] { return !scan.ScanBusy(); }, 20000));
    EXPECT_EQ(Count("/site/gallery.html"), 1);
    ASSERT_EQ(scan.EntryList().Count(), 4 + 4);
    EXPECT_EQ(scan.EntryList().Text(4, 2), "first");
    EXPECT_EQ(scan.EntryList().Text(5, 2), "second");
}

// A page of a million links would otherwise stay whole in the browser beside
// its rows; the rows keep the targets' texts themselves, not copies.
TEST_F(ScanTest, TheScannedPageIsLetGoOnceItsLinksAreListed) {
    for (const auto& [page, candidates] : {std::pair{"direct.html", 4}, {"gallery.html", 4}}) {
        SCOPED_TRACE(page);
        scan.ScanPage("page", Site(page));
        ASSERT_EQ(scan.ListView1().Count(), candidates);
        EXPECT_TRUE(scan.WebBrowser1().Document().Anchors().isEmpty());
        EXPECT_TRUE(scan.WebBrowser1().Document().BodyOuterHTML().isEmpty());
        const int queued = scan.EntryList().Count();
        EXPECT_EQ(scan.EntryList().Text(queued).constData(),
                  scan.ListView1().Text(scan.ListView1().Count()).constData());
    }
}

TEST_F(ScanTest, TheSearchStartPageShowsAnEmptyMessage) {
    // The signal is emitted by hand with no scan running. An ordinary address only raises the
    // flag; the search start page's address also brings up the message.
    emit scan.WebBrowser1().DocumentComplete(Site("direct.html"));
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(scan.Browser1Done());
    emit scan.WebBrowser1().DocumentComplete(crawl::kSearchStartPage);
    EXPECT_EQ(dialogs.messages, QStringList{""});
}

}  // namespace
