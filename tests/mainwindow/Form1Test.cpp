/*
 * Drives the main window in the test's own process and compares what its widgets show with what
 * its session holds. A Window supplies both on a fresh folder: tests write settings or log records
 * into the session and look at the form, or click, drop and resize on the form and look at the
 * session, the dialogs or the folder. Qt delivers resizes and some updates through the event loop,
 * so several tests pump it before reading geometry or text. The import tests also swap the HOME
 * variable for a prepared browser profile and must put it back, and transfers run against local
 * servers.
 */
#include "mainwindow/Form1.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>

#include "BrowserHome.h"
#include "GalleryFolder.h"
#include "MainWindowOnFreshFolder.h"
#include "RecordingDialogs.h"
#include "SlowFilesServer.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "mainwindow/Session.h"
#include "platform/core/EventLoop.h"
#include "platform/net/Inet.h"
#include "registry/Form2.h"
#include "settings/Form3.h"

#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include "mainwindow/LogLimit.h"
#include "mainwindow/LogView.h"
#include "mainwindow/TrayIcon.h"
#include "transfer/PInetForm.h"

using mainwindow::Form1;
using mainwindow::LogView;
using registry::Form2;
using settings::Form3;

namespace {}  // namespace

// The version is spelled out here, so a new build version needs this text changed too. The window
// also has to come without a maximise button.
TEST(Form1, CaptionNamesTheBuildVersion) {
    Window window;
    Form1& form = window.form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ぴこみけ Version 1.0.0"));
    EXPECT_EQ(Form1::Caption(), form.windowTitle());
    EXPECT_FALSE(form.windowFlags() & Qt::WindowMaximizeButtonHint);
}

// The command buttons in a row along the top, the three of Command1 sharing
// their border lines; the log below them; under the log the queue, and right
// of it the retry list with the small list above it, reaching into the log.
TEST(Form1, ButtonsAndControlsSitWhereTheLayoutPutsThem) {
    Window window;
    Form1& form = window.form;
    form.show();
    const QList<QPushButton*> buttons = {form.Command1(1), form.Command1(2), form.Command1(3),
                                         form.Command2()};
    const QStringList captions = {"ページ毎設定", "全般設定", "ヘルプ", "開始"};
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i]->text(), captions[i]);
        EXPECT_EQ(buttons[i]->y(), 0);
        EXPECT_EQ(buttons[i]->height(), buttons[0]->height());
        // Measured with the button's own font, so the check holds whatever font is installed: a
        // caption 60 pixels wide needs a button of at least 72.
        EXPECT_LE(buttons[i]->fontMetrics().horizontalAdvance(captions[i]) + 12,
                  buttons[i]->width())
            << captions[i].toStdString();
    }
    // QRect::right() is x + width - 1, the last pixel inside. A button at 0 that is 80 wide has
    // right() 79, and the next one starts at 79, so the two overlap by one border line. Command2
    // has to start past right() + 1, which leaves a gap.
    EXPECT_EQ(form.Command1(1)->x(), 0);
    EXPECT_EQ(form.Command1(2)->x(), form.Command1(1)->geometry().right());
    EXPECT_EQ(form.Command1(3)->x(), form.Command1(2)->geometry().right());
    EXPECT_GT(form.Command2()->x(), form.Command1(3)->geometry().right() + 1);

    const QRect log = form.RichTextBox1()->geometry();
    const QRect entries = form.EntryList()->geometry();
    const QRect tries = form.TryList()->geometry();
    const QRect listView3 = form.ListView3()->geometry();
    EXPECT_EQ(log.left(), 0);
    EXPECT_EQ(log.width(), form.centralWidget()->width());
    EXPECT_LT(form.Command1(1)->geometry().bottom(), log.top());
    EXPECT_EQ(entries.left(), 0);
    EXPECT_LT(log.bottom(), entries.top());
    EXPECT_EQ(tries.top(), entries.top());
    EXPECT_LT(entries.right(), tries.left());
    EXPECT_EQ(listView3.left(), tries.left());
    EXPECT_LT(listView3.bottom(), tries.top());
    EXPECT_TRUE(log.contains(listView3));
    // isVisible() tells that the widget is shown, not that it can be seen; the log above it does
    // not make this false.
    EXPECT_TRUE(form.ListView3()->isVisible());
    // At the design size the lists fit the width; the client area is what
    // lies below the menu bar.
    const QRect client = form.centralWidget()->rect();
    EXPECT_TRUE(client.contains(tries));
    EXPECT_LE(entries.right(), client.right());
    EXPECT_EQ(form.height(),
              form.menuBar()->height() + client.height() + form.statusBar()->height());
    EXPECT_GE(form.statusBar()->height(), form.StatusPanel(1)->fontMetrics().height());
    // The two panels fill the status bar without gap or overlap, and panel 2 begins exactly where
    // panel 1 ends.
    EXPECT_EQ(form.StatusPanel(1)->width() + form.StatusPanel(2)->width(), form.width());
    EXPECT_EQ(form.StatusPanel(2)->x(), form.StatusPanel(1)->width());

    EXPECT_EQ(form.TryList()->model()->columnCount(), 2);
    EXPECT_TRUE(form.EntryList()->isColumnHidden(1));
    // ListView3 is shown with its two columns and never filled.
    const QAbstractItemModel* listView3Rows = form.ListView3()->model();
    ASSERT_NE(listView3Rows, nullptr);
    ASSERT_EQ(listView3Rows->columnCount(), 2);
    EXPECT_EQ(listView3Rows->headerData(0, Qt::Horizontal).toString(), "URL");
    EXPECT_EQ(listView3Rows->headerData(1, Qt::Horizontal).toString(), "残り");
    EXPECT_EQ(listView3Rows->rowCount(), 0);
}

// The small list lies where the log is but beneath it: the log's records
// show all across the box, also where the list stands.
TEST(Form1, TheLogIsNeverCoveredByTheSmallList) {
    Window window;
    Form1& form = window.form;
    form.show();
    QWidget* client = form.centralWidget();
    const QRect listView3 = form.ListView3()->geometry();
    // childAt() returns the topmost visible child at a point. Getting the log's viewport at the
    // centre and at two opposite corners shows that the list lies underneath there.
    for (const QPoint point : {listView3.center(), listView3.topLeft(), listView3.bottomRight()}) {
        EXPECT_EQ(client->childAt(point), form.RichTextBox1()->viewport())
            << point.x() << "," << point.y();
    }
    // Qt keeps sibling widgets in stacking order, the later ones on top. Raising the small list or
    // creating it after the log would turn this comparison round.
    const QObjectList stacking = client->children();
    EXPECT_LT(stacking.indexOf(form.ListView3()), stacking.indexOf(form.RichTextBox1()));
}

// The menu has to exist with its items, because the tray icon opens it, while its entry in the
// menu bar stays hidden.
TEST(Form1, TrayMenuIsBuiltButHiddenFromTheMenuBar) {
    Window window;
    Form1& form = window.form;
    EXPECT_FALSE(form.mnuTray()->menuAction()->isVisible());
    QStringList tray;
    for (QAction* action : form.mnuTray()->actions()) {
        tray << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(tray, (QStringList{"追加", "保存フォルダ表示", "ぷろぐらむを表示", "-",
                                 "ぷろぐらむを終了"}));
}

TEST(Form1, ResizeStretchesTheLogAndStatusPanelWithinTheirLimits) {
    Window window;
    Form1& form = window.form;
    form.show();
    QCoreApplication::processEvents();
    const QRect designLog = form.RichTextBox1()->geometry();
    const int panel2 = form.StatusPanel(2)->width();
    const int menu = form.menuBar()->height();
    const int statusBar = form.statusBar()->height();
    // Leaves the client area 500 pixels less the status bar. The log takes the full width of 700
    // but keeps its design height, as more would run over the lists.
    form.resize(700, menu + 500);
    QCoreApplication::processEvents();
    // Stretched to the width; in height never below the lists' top.
    EXPECT_EQ(form.RichTextBox1()->geometry(), QRect(0, designLog.top(), 700, designLog.height()));
    EXPECT_LT(form.RichTextBox1()->geometry().bottom(), form.EntryList()->y());
    EXPECT_EQ(form.StatusPanel(1)->width(), 700 - panel2);
    EXPECT_EQ(form.StatusPanel(2)->geometry(), QRect(700 - panel2, 0, panel2, statusBar));
    // Now the client area is 132 pixels high, and the log gets what remains below its top: with a
    // top of 30 that would be 102.
    form.resize(700, menu + statusBar + 132);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.RichTextBox1()->height(), form.centralWidget()->height() - designLog.top());
    EXPECT_LT(form.RichTextBox1()->height(), designLog.height());

    // Too narrow for the panel rule, too low for the log: both keep their size.
    const QRect log = form.RichTextBox1()->geometry();
    // With 20 pixels of client height and a width of 120, the log's height and panel 1's width
    // stay at their last values instead of going negative or tiny. The log's width has no such
    // limit and still follows the window.
    form.resize(120, menu + statusBar + 20);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.StatusPanel(1)->width(), 700 - panel2);
    EXPECT_EQ(form.RichTextBox1()->height(), log.height());
    EXPECT_EQ(form.RichTextBox1()->width(), form.centralWidget()->width());
}

TEST(Form1, GeneralSettingsButtonOpensOneForm3) {
    Window window;
    window.form.show();
    window.session.Settings.WriteIni("CONF", "AGENT", "test agent");
    window.form.Command1(2)->click();
    // The second click has to reuse the dialog. Dialogs are children of the form, so a second one
    // would be found by findChildren() below.
    window.form.Command1(2)->click();
    const QList<Form3*> dialogs = window.form.findChildren<Form3*>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs.front()->isVisible());
    EXPECT_EQ(dialogs.front()->cmbAgent()->currentText(), "test agent");
}

// Both ways of putting the windows away run through the same steps. With a tray the form is
// hidden; without one it is minimised, since a hidden window could not be reached again. The
// status window goes away in both cases.
TEST(Form1, TrayIconPutsTheWindowsAwayAndBringsThemBack) {
    for (const bool trayAvailable : {true, false}) {
        Window window;
        Form1& form = window.form;
        form.Tray().SetAvailable(trayAvailable);
        form.show();
        EXPECT_EQ(form.Tray().ToolTip(), "ななし");
        form.MenuItem("mnuVisible")->trigger();
        EXPECT_TRUE(form.StatusWindow().isVisible());

        form.MenuItem("mnuGoTray")->trigger();
        EXPECT_FALSE(form.StatusWindow().isVisible());
        if (trayAvailable) {
            EXPECT_FALSE(form.isVisible());
        } else {
            EXPECT_TRUE(form.isVisible());  // minimised, so it can be found again
            EXPECT_TRUE(form.isMinimized());
        }
        EXPECT_FALSE(form.mnuTray()->menuAction()->isVisible());

        // A left click restores less than mnuVisible does: that command also brought up the status
        // window, which has to stay hidden here.
        form.Tray().OnActivated(QSystemTrayIcon::Trigger);  // a left click: the main window only
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.isMinimized());
        EXPECT_FALSE(form.StatusWindow().isVisible());

        form.Tray().OnActivated(QSystemTrayIcon::Context);  // a right click: the menu
        EXPECT_TRUE(form.mnuTray()->isVisible());
        // Closes the popup before this round's window is destroyed and the next one is built.
        form.mnuTray()->hide();
    }
}

// Closing the window resets the engine, so no transfer goes on; both ways of
// ending take the tray icon away.
TEST(Form1, EndingResetsTheEngineOnCloseAndRemovesTheTrayIcon) {
    // Shared between the test and the server's thread, hence atomic. It is declared before the
    // server, so the handler's reference to it stays valid as long as the server exists.
    std::atomic<bool> released{false};
    TestHttpServer server;
    server.Server().Get("/hold", [&](const httplib::Request&, httplib::Response& response) {
        // Keeps the reply back, so the transfer is certain to be under way when the window closes.
        // A quick answer could end it first, and the checks after close() would then prove
        // nothing.
        while (!released) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        response.set_content("late", "text/plain");
    });
    server.Start();
    {
        Window window;
        Form1& form = window.form;
        form.show();
        EXPECT_TRUE(form.Tray().Visible());
        ASSERT_EQ(window.session.Engine.RequestURL(server.Url("/hold")), 1);
        EXPECT_EQ(window.session.Engine.Slots().SlotStatus.at(1), 1);

        // The slot has to be free and its connection idle as soon as close() returns, although the
        // server has not answered yet.
        form.close();
        EXPECT_EQ(window.session.Engine.Slots().SlotStatus.at(1), 0);
        EXPECT_FALSE(window.session.Engine.Inet(1).StillExecuting());
        EXPECT_FALSE(form.Tray().Visible());
    }
    {
        Window window;
        window.form.show();
        window.form.MenuItem("mnuEnd")->trigger();
        EXPECT_FALSE(window.form.Tray().Visible());
    }
    // The handler leaves its loop only when this is set, so it comes before the server is torn
    // down at the end of the test.
    released = true;
}

TEST(Form1, TheLogShowsItsRecordsAndEmptiesPastItsLimit) {
    Window window;
    window.session.Settings.WriteIni("LOG", "MAX", "10");
    window.session.Log.Append("12345");
    window.session.Log.Append("67890");
    EXPECT_EQ(window.form.RichTextBox1()->toPlainText(), "1234567890");  // exactly MAX stays
    // The eleventh character passes the limit of 10, and the whole log is emptied, the new record
    // included, instead of losing just its oldest part. Session and widget have to agree on this.
    window.session.Log.Append("x");
    EXPECT_EQ(window.session.Log.Text(), "");
    EXPECT_EQ(window.form.RichTextBox1()->toPlainText(), "");

    // With a limit of 0 even one character is too many, so the log stays empty. The new value acts
    // on the next record without a reload.
    window.session.Settings.WriteIni("LOG", "MAX", "0");
    window.session.Log.Append("y");
    EXPECT_EQ(window.session.Log.Text(), "");
    window.session.Settings.WriteIni("LOG", "MAX", "many");  // counts as 100000
    window.session.Log.Append("kept");
    EXPECT_EQ(window.form.RichTextBox1()->toPlainText(), "kept");
}

// Blanks around the number and a minus sign are accepted. A fraction, an exponent, a blank inside
// or no digits at all give 100000. The last case does not fit into 32 bits, hence qint64.
TEST(LogLimit, AWholeNumberOfCharactersOrElse100000) {
    const struct {
        const char* setting;
        qint64 limit;
    } cases[] = {
        {"10", 10},        {" 25 ", 25},
        {"0", 0},          {"-3", -3},
        {"many", 100000},  {"1.5", 100000},
        {"", 100000},      {"4e3", 100000},
        {"12 34", 100000}, {"99999999999", 99999999999},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mainwindow::LogLimitFrom(QString::fromUtf8(c.setting)), c.limit) << c.setting;
    }
}

TEST(Form1, DroppedAddressesAreOfferedForImportAndOtherDropsIgnored) {
    Window window;
    window.form.show();
    QStringList offered;
    QObject::connect(window.form.RichTextBox1(), &LogView::AddressDropped,
                     [&](const QString& address) { offered << address; });
    // A drop is played as Qt delivers it, first the enter event and then the drop, both to the
    // viewport, which is the widget under the mouse. sendEvent() returns after handling and the
    // events do not own the data, so it can be deleted here.
    const auto drop = [&](QMimeData* data) {
        QWidget* target = window.form.RichTextBox1()->viewport();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
        delete data;
    };
    const auto text = [](const QString& value) {
        auto* data = new QMimeData;
        data->setText(value);
        return data;
    };
    drop(text("http://gallery.example/index.html"));
    drop(text("plain words"));
    // The scheme is compared with its case, so this address in capitals is ignored just like plain
    // words. Of the four drops two are offered, one given as text and one as a link.
    drop(text("HTTP://GALLERY.EXAMPLE/"));
    auto* link = new QMimeData;
    link->setUrls({QUrl("https://gallery.example/page")});
    drop(link);
    EXPECT_EQ(offered,
              (QStringList{"http://gallery.example/index.html", "https://gallery.example/page"}));
    EXPECT_EQ(window.form.RichTextBox1()->toPlainText(), "");  // nothing is typed into the log
}

TEST(Form1, ADroppedAddressOpensThePageSettingsAndImportsTheWindowShowingIt) {
    BrowserHome home;
    home.Show({{"http://gallery.example/index.html", "Gallery of the day"}});
    const QByteArray realHome = qgetenv("HOME");
    // The import looks for the browser's profile under HOME, so the variable points to the
    // prepared one until the last drop is done.
    qputenv("HOME", home.Path().toLocal8Bit());
    Window window;
    window.form.show();
    const auto drop = [&](const QString& text) {
        QMimeData data;
        data.setText(text);
        QWidget* target = window.form.RichTextBox1()->viewport();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    };

    // This is only the beginning of the address the browser shows. The settings dialog opens, but
    // no page is registered, so config.txt does not exist yet.
    drop("http://gallery.example/");
    ASSERT_NE(window.form.PageSettingsDialog(), nullptr);
    EXPECT_TRUE(window.form.PageSettingsDialog()->isVisible());
    EXPECT_FALSE(window.folder.Exists("config.txt")) << "no window shows that address exactly";

    // The exact address is found, and the browser window's title becomes the page's name: in
    // config.txt, as the settings section and in the dialog's name field.
    drop("http://gallery.example/index.html");
    qputenv("HOME", realHome);
    EXPECT_EQ(window.folder.Read("config.txt"), QByteArray("Gallery of the day\r\n\r\n"));
    EXPECT_EQ(window.session.Settings.ReadIni("Gallery of the day", "URL", ""),
              "http://gallery.example/index.html");
    EXPECT_EQ(window.form.PageSettingsDialog()->txtName()->text(), "Gallery of the day");
}

// With no browser window open, the dropped address waits in the page
// settings for a name: typed, and one press of 追加 registers the page.
TEST(Form1, ADroppedAddressThatNoWindowShowsOpensThePageSettingsReadyForItsName) {
    const BrowserHome home;  // no browser profile: no open windows
    const QByteArray realHome = qgetenv("HOME");
    qputenv("HOME", home.Path().toLocal8Bit());
    Window window;
    window.form.show();
    const QString address = QStringLiteral("http://gallery.example/today.html");
    // Both rounds use the same window, so the second drop meets a dialog that is already open. Its
    // address differs by "?2", which would reveal a field still holding the first one.
    for (const bool asLink : {false, true}) {
        SCOPED_TRACE(asLink ? "uri-list" : "text");
        QMimeData data;
        if (asLink) {
            data.setUrls({QUrl(address + "?2")});
        } else {
            data.setText(address);
        }
        QWidget* target = window.form.RichTextBox1()->viewport();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &drop);
        QCoreApplication::processEvents();

        Form2* dialog = window.form.PageSettingsDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->txtAdd()->text(), asLink ? address + "?2" : address);
        EXPECT_EQ(dialog->txtName()->text(), "");
        // The cursor has to wait in the name field, the one thing still missing, and no message
        // may interrupt, so the user can type at once.
        EXPECT_EQ(dialog->focusWidget(), dialog->txtName());
        EXPECT_TRUE(window.dialogs.messages.isEmpty());
    }

    Form2* dialog = window.form.PageSettingsDialog();
    dialog->activateWindow();
    QTest::keyClicks(dialog->txtName(), QStringLiteral("Gallery today"));
    QTest::mouseClick(dialog->Command1(), Qt::LeftButton);
    qputenv("HOME", realHome);
    EXPECT_EQ(window.folder.Read("config.txt"), QByteArray("Gallery today\r\n\r\n"));
    // The page is registered with the address of the second drop, since that one replaced the
    // first in the dialog.
    EXPECT_EQ(window.session.Settings.ReadIni("Gallery today", "URL", ""), address + "?2");
    EXPECT_TRUE(window.dialogs.messages.isEmpty());
}

TEST(Form1, StartButtonRunsTheScheduleAndShowsItsCaptionAndPanels) {
    TestHttpServer server;
    server.Server().Get("/page.html", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<p>nothing to fetch</p>", "text/html");
    });
    server.Start();
    Window window;
    const QString page = server.Url("/page.html");
    window.session.Pages.AccessPageList({}, {}, "NEW", "Quiet page");
    window.session.Settings.WriteIni("Quiet page", "URL", page);
    window.session.Settings.WriteIni("Quiet page", "INTERVAL", "1");
    window.session.Settings.WriteIni("CONF", "TIMEOUT", "10");
    Form1& form = window.form;
    form.show();
    EXPECT_EQ(form.Command2()->text(), "開始");
    // Stands in for the update notice, to see which step overwrites it: the start pass must leave
    // it alone, the first scheduled scan replaces it with the page's address.
    form.StatusPanel(1)->setText("現在の最新版:2.0.1");

    form.Command2()->click();
    EXPECT_EQ(window.dialogs.messages, QStringList{"Quiet page\r\n"});
    EXPECT_EQ(form.Command2()->text(), "停止");
    // The update notice stays until a scheduled scan names its page.
    EXPECT_EQ(form.StatusPanel(1)->text(), "現在の最新版:2.0.1");
    // Shortens the tick to 50 milliseconds, so the page with INTERVAL 1 comes up almost at once
    // instead of after a real wait. The 20 seconds below are just the limit for giving up.
    window.session.RunControl.SetTickInterval(50);
    ASSERT_TRUE(platform::WaitUntil([&] { return form.StatusPanel(2)->text() == "1分"; }, 20000));
    EXPECT_EQ(form.StatusPanel(1)->text(), page);

    form.Command2()->click();
    EXPECT_EQ(form.Command2()->text(), "開始");
}

// The button and the menu item are two ways to the same dialog, so using one after the other must
// not create a second Form2.
TEST(Form1, PageSettingsButtonAndAddItemOpenOneForm2) {
    Window window;
    window.form.show();
    window.form.Command1(1)->click();
    window.form.MenuItem("mnuAdd")->trigger();
    const QList<Form2*> dialogs = window.form.findChildren<Form2*>();
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_TRUE(dialogs.front()->isVisible());
    EXPECT_EQ(window.form.PageSettingsDialog(), dialogs.front());
}

// While a pass runs, the status bar tells how far it has come, at the right
// end of panel 1 and beside panel 2, whose texts stay as they were.
TEST(Form1, TheStatusBarShowsThePassAsItGoes) {
    SlowFilesServer server(6, 2);
    Window window;
    WriteGalleryFolder(window.folder, server.PageUrl());
    window.form.show();
    QStringList seen;
    QTimer look;
    // Command2_Click() below does not return until the pass is over, but events are handled
    // meanwhile, so this timer can watch the panel from inside the call. Only changes of text are
    // kept.
    QObject::connect(&look, &QTimer::timeout, [&] {
        const QString text = window.form.ProgressPanel()->text();
        if (seen.isEmpty() || seen.back() != text) {
            seen.append(text);
        }
        // The geometry is checked while the progress is showing: it ends right against panel 2,
        // and panel 1 keeps its place but gives up room for its text on the right. The blank in
        // the text is a full-width one and has to match.
        if (text == QStringLiteral("ページ 1/1　保存 2/6")) {
            const QRect progress = window.form.ProgressPanel()->geometry();
            EXPECT_EQ(progress.right() + 1, window.form.StatusPanel(2)->x());
            EXPECT_EQ(window.form.StatusPanel(1)->x(), 0);
            EXPECT_EQ(window.form.StatusPanel(1)->contentsRect().right(), progress.left() - 1);
            // Called only after 2/6 has been seen and measured. The timer can come here again
            // while the text still stands, so a repeated release has to do no harm.
            server.Release();
        }
    });
    look.start(20);
    window.session.RunControl.Command2_Click();
    look.stop();
    EXPECT_TRUE(seen.contains(QStringLiteral("ページ 1/1　保存 2/6")))
        << seen.join(" | ").toStdString();
    // Lets pending updates reach the panel before its final text is read. Panel 2 is still empty,
    // as no scheduled tick has run.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.form.ProgressPanel()->text(), QStringLiteral("ページ 1/1　保存 6/6"));
    EXPECT_EQ(window.form.StatusPanel(2)->text(), "");
}
