#include "crawl/RunControl.h"

#include "ScanFixture.h"
#include "storage/PageList.h"

#include <algorithm>
#include <utility>

namespace {

class RunControlTest : public ScanTest {
  protected:
    // Without a usable time-out a press only stores one and does not start, so the other tests
    // need it set beforehand.
    RunControlTest() { Set("CONF", "TIMEOUT", "10"); }

    // Adds the name to the page list and stores its address and interval in the section of that
    // name. The interval is kept as text, so a test can also pass one that is no number.
    void Register(const QString& name, const std::string& page, const QString& interval) {
        pages.AccessPageList({}, {}, "NEW", name);
        Set(name, "URL", Site(page));
        Set(name, "INTERVAL", interval);
    }

    storage::PageList pages{folder.Path()};
    int engineInits = 0;
    int dispatches = 0;
    int pageSettingsShown = 0;
    // Declared last because it holds references to the members above and its actions write the
    // counters; it is therefore also destroyed first.
    crawl::RunControl control{
        settings, pages, scan, dialogs,
        crawl::RunControl::Actions{[this] { return ++engineInits > 0; }, [this] { ++dispatches; },
                                   [this] { ++pageSettingsShown; }}};
};

}  // namespace

TEST_F(RunControlTest, WithoutAPageListThePressAsksForAPage) {
    control.Command2_Click();
    EXPECT_EQ(dialogs.messages, QStringList{"ページを追加してください。"});
    EXPECT_EQ(pageSettingsShown, 1);
    // The engine action has run even though the press ends without a start.
    EXPECT_EQ(engineInits, 1);
    EXPECT_EQ(control.Command2Caption(), "開始");
    EXPECT_FALSE(control.Running());
}

// A fresh folder has no time-out yet: the first press stores the default and
// starts at once, as every later press does.
TEST_F(RunControlTest, APressWithoutATimeOutStoresTenAndStarts) {
    Register("Pics", "direct.html", "2");
    int presses = 0;
    for (const QString& stored : {QString(), QStringLiteral("0"), QStringLiteral("abc"),
                                  QStringLiteral("nan"), QStringLiteral("inf")}) {
        if (stored.isEmpty()) {
            settings.DeleteIniSection("CONF");
        } else {
            Set("CONF", "TIMEOUT", stored);
        }
        dialogs.messages.clear();
        control.Command2_Click();
        ++presses;
        EXPECT_EQ(settings.ReadIni("CONF", "TIMEOUT", ""), "10") << stored.toStdString();
        EXPECT_EQ(control.Command2Caption(), "停止") << stored.toStdString();
        EXPECT_TRUE(control.Running());
        EXPECT_EQ(dialogs.messages, QStringList{"Pics\r\n"});  // the start box
        EXPECT_EQ(Count("/site/direct.html"), presses);
        control.Command2_Click();  // stops
        EXPECT_FALSE(control.Running());
    }
}

TEST_F(RunControlTest, StartScansEveryPageOnceThenDispatchesAndStopOnlyStopsTheTimer) {
    Register("Pics", "elsewhere.html", "0");
    Register("News, daily", "direct.html", "5");
    control.Command2_Click();
    EXPECT_EQ(control.Command2Caption(), "停止");
    EXPECT_TRUE(control.Running());
    EXPECT_TRUE(control.Ticking());
    EXPECT_EQ(dialogs.messages, QStringList{"Pics\r\nNews, daily\r\n"});
    EXPECT_EQ(Count("/site/elsewhere.html"), 1);
    EXPECT_EQ(Count("/site/direct.html"), 1);
    EXPECT_EQ(dispatches, 1);
    EXPECT_EQ(control.PageNames(), (QStringList{"Pics", "News, daily"}));
    // Each page's name is stored under its address by the end of the pass.
    EXPECT_EQ(
        storage::SettingsFile(folder.Path(), "pikomike").ReadIni(Site("direct.html"), "URL", ""),
        "News, daily");
    EXPECT_EQ(
        storage::SettingsFile(folder.Path(), "pikomike").ReadIni(Site("elsewhere.html"), "URL", ""),
        "Pics");

    control.Command2_Click();
    EXPECT_EQ(control.Command2Caption(), "開始");
    EXPECT_FALSE(control.Running());
    EXPECT_FALSE(control.Ticking());
    EXPECT_EQ(engineInits, 2);
    EXPECT_EQ(Count("/site/direct.html"), 1);
}

TEST_F(RunControlTest, TicksScanThePagesWhoseIntervalDividesTheCount) {
    Register("Two", "direct.html", "2");
    Register("Three", "elsewhere.html", "3");
    Register("Never", "gallery.html", "0");
    Register("Broken", "error-text.html", "x");
    control.Command2_Click();
    ASSERT_EQ(Requests().size(), 4u + 3u);  // the start pass; the gallery loads its 3 sub-pages
    const size_t afterStart = Requests().size();

    // The pages due are fetched side by side, and scanned in list order.
    std::vector<QStringList> scannedPerTick;
    std::vector<std::vector<std::string>> requestedPerTick;
    QObject::connect(&scan, &crawl::PageScan::Scanned,
                     [&](const QString& name) { scannedPerTick.back().append(name); });
    for (int tick = 1; tick <= 6; ++tick) {
        const size_t before = Requests().size();
        scannedPerTick.emplace_back();
        control.Timer1_Timer();
        std::vector<std::string> requested;
        const auto requests = Requests();
        for (size_t i = before; i < requests.size(); ++i) {
            requested.push_back(requests[i].path);
        }
        std::sort(requested.begin(), requested.end());
        requestedPerTick.push_back(requested);
        if (tick == 1) {
            EXPECT_EQ(control.StatusPanel2(), "1分");
        }
    }
    EXPECT_EQ(scannedPerTick,
              (std::vector<QStringList>{{}, {"Two"}, {"Three"}, {"Two"}, {}, {"Two", "Three"}}));
    using Paths = std::vector<std::string>;
    EXPECT_EQ(requestedPerTick,
              (std::vector<Paths>{{},
                                  {"/site/direct.html"},
                                  {"/site/elsewhere.html"},
                                  {"/site/direct.html"},
                                  {},
                                  {"/site/direct.html", "/site/elsewhere.html"}}));
    EXPECT_EQ(control.StatusPanel1(), Site("elsewhere.html"));
    EXPECT_EQ(control.MinuteCount(), 6);
    EXPECT_GT(Requests().size(), afterStart);

    // The count goes on across stop and start.
    control.Command2_Click();
    control.Command2_Click();
    control.Timer1_Timer();
    EXPECT_EQ(control.StatusPanel2(), "7分");
}

// The start pass and a tick with a due page dispatch whenever the queue holds
// rows, also when the page scanned last listed nothing. Each of them ends
// after its dispatch; a tick with no page due is no pass.
TEST_F(RunControlTest, ADispatchFollowsTheScansWheneverTheQueueHoldsRows) {
    std::vector<int> dispatchesAtPassEnd;
    QObject::connect(&control, &crawl::RunControl::PassEnded,
                     [&] { dispatchesAtPassEnd.push_back(dispatches); });
    Register("Files", "direct.html", "1");
    Register("Nothing", "error-text.html", "1");
    control.Command2_Click();
    // One dispatch for the whole pass, not one per page. The error page, scanned last, lists
    // nothing, but the rows of "Files" are still queued.
    EXPECT_EQ(dispatches, 1);
    control.Timer1_Timer();
    EXPECT_EQ(dispatches, 2);
    EXPECT_EQ(Count("/site/direct.html"), 2);
    EXPECT_EQ(dispatchesAtPassEnd, (std::vector<int>{1, 2}));

    // No page due, or an empty queue: no dispatch.
    Set("Files", "INTERVAL", "0");
    // Intervals are read again at each tick, so a change takes effect during the run.
    Set("Nothing", "INTERVAL", "0");
    control.Timer1_Timer();
    Set("Nothing", "INTERVAL", "1");
    // The dispatch action here only counts and takes no rows, so the queue has to be emptied by
    // hand.
    scan.EntryList().Clear();
    control.Timer1_Timer();
    EXPECT_EQ(Count("/site/error-text.html"), 3);
    EXPECT_EQ(dispatches, 2);
    // The tick without a due page added no entry. The last one scanned a page, so its pass ended,
    // but with an empty queue and the dispatch count still at 2.
    EXPECT_EQ(dispatchesAtPassEnd, (std::vector<int>{1, 2, 2}));
}

// A stop and a start pressed inside one of a scan's own steps (its settings
// reads let events run): the new start pass runs once that step has
// returned, and the schedule goes on loading and dispatching afterwards.
TEST_F(RunControlTest, AStopAndStartInsideAScanStepRunItsPassAfterwardsAndTheCrawlGoesOn) {
    Register("Files", "direct.html", "1");
    QObject context;
    bool pressed = false;
    bool inStep = false;
    int loadsWhenPressed = -1;
    // Posted behind the scan's own continuation, so it runs in that step's
    // first settings read.
    QObject::connect(&scan.WebBrowser1(), &platform::WebBrowser::DocumentComplete, &context, [&] {
        // The new start pass loads the page again and raises the signal again; without this guard
        // each load would press stop and start once more.
        if (std::exchange(pressed, true)) {
            return;
        }
        QMetaObject::invokeMethod(
            &context,
            [&] {
                inStep = scan.InScanStep();
                // The first press stops the run and the second starts it. Both return without
                // loading, so the count taken next is still 1.
                control.Command2_Click();
                control.Command2_Click();
                loadsWhenPressed = Count("/site/direct.html");
            },
            Qt::QueuedConnection);
    });
    control.Command2_Click();
    // The new pass runs only after the interrupted step has returned, so the test waits for the
    // second dispatch instead of relying on the click's return.
    ASSERT_TRUE(platform::WaitUntil([&] { return dispatches == 2; }, 20000));
    EXPECT_TRUE(inStep);
    EXPECT_EQ(loadsWhenPressed, 1);
    EXPECT_EQ(Count("/site/direct.html"), 2);
    EXPECT_EQ(dialogs.messages, (QStringList{"Files\r\n", "Files\r\n"}));
    EXPECT_TRUE(control.Running());
    EXPECT_TRUE(control.Ticking());

    control.Timer1_Timer();
    EXPECT_EQ(Count("/site/direct.html"), 3);
    EXPECT_EQ(dispatches, 3);
    EXPECT_FALSE(scan.ScanBusy());
}
