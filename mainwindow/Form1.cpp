#include "mainwindow/Form1.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QStatusBar>
#include <QTreeView>
#include <algorithm>

#include "forms/FormControls.h"
#include "forms/ScreenPlacement.h"
#include "mainwindow/HelpPage.h"
#include "mainwindow/LogView.h"
#include "mainwindow/Session.h"
#include "mainwindow/TrayIcon.h"
#include "platform/core/EventLoop.h"
#include "platform/core/RowList.h"
#include "platform/core/Twips.h"
#include "registry/Form2.h"
#include "settings/Form3.h"
#include "transfer/PInetForm.h"

namespace mainwindow {

using forms::NewButton;
using platform::TwipsToPixels;

namespace {

constexpr int kClientWidthTwips = 8430;
constexpr int kClientHeightTwips = 6240;
constexpr int kLogTopTwips = 480;
constexpr int kLogMaxHeightTwips = 2415;  // down to the gap above the lists
constexpr int kStatusBarHeightTwips = 270;
constexpr int kStatusPanel2Twips = 2000;

QTreeView* NewListView(QWidget* parent, QAbstractItemModel* rows) {
    auto* view = new QTreeView(parent);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setModel(rows);
    return view;
}

}  // namespace

Form1::Form1(Session& session, platform::UserDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), session_(session), dialogs_(dialogs) {
    setWindowTitle(Caption());
    // A resizable frame without a maximise button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    BuildMenus();
    BuildControls();
    BuildStatusBar();
    // The engine's window is loaded once and stays hidden until asked for.
    pInetForm_ = new transfer::PInetForm(session_.Engine, this);
    pInetForm_->setWindowFlag(Qt::Window);
    pInetForm_->hide();
    tray_ = new TrayIcon(*this, *pInetForm_, *mnuTray_, windowIcon(), this);
    tray_->Add();
    connect(tray_, &TrayIcon::AvailableChanged, this, &Form1::PlaceTrayItemsInFileMenu);
    PlaceTrayItemsInFileMenu();
    ConnectSession();
    ConnectMenus();
    // The client area excludes the menu bar, as the layout's twips assume.
    resize(TwipsToPixels(kClientWidthTwips),
           menuBar()->sizeHint().height() + TwipsToPixels(kClientHeightTwips));
    forms::KeepInsideScreen(*this);
}

QString Form1::Caption() {
    return QStringLiteral("ぴこみけ Version %1.%2.%3")
        .arg(PIKOMIKE_VERSION_MAJOR)
        .arg(PIKOMIKE_VERSION_MINOR)
        .arg(PIKOMIKE_VERSION_PATCH);
}

void Form1::BuildMenus() {
    mnuTray_ = menuBar()->addMenu(QStringLiteral("mnuTray"));
    mnuTray_->setObjectName("mnuTray");
    mnuTray_->addAction(QStringLiteral("追加"))->setObjectName("mnuAdd");
    mnuTray_->addAction(QStringLiteral("保存フォルダ表示"))->setObjectName("mnuOpenFolder");
    mnuTray_->addAction(QStringLiteral("ぷろぐらむを表示"))->setObjectName("mnuVisible");
    mnuTray_->addSeparator()->setObjectName("mnuNone");
    mnuTray_->addAction(QStringLiteral("ぷろぐらむを終了"))->setObjectName("mnuEnd");
    // Kept for the tray's pop-up, never shown in the menu bar.
    mnuTray_->menuAction()->setVisible(false);

    mnuFile_ = menuBar()->addMenu(QStringLiteral("File"));
    mnuFile_->setObjectName("mnuFile");
    mnuFile_->addAction(QStringLiteral("タスクトレイにしまう"))->setObjectName("mnuGoTray");
    trayItemsSeparator_ = new QAction(this);
    trayItemsSeparator_->setSeparator(true);
}

void Form1::BuildControls() {
    auto* client = new QWidget(this);
    setCentralWidget(client);

    const std::array<QString, 3> captions = {QStringLiteral("ページ毎設定"),
                                             QStringLiteral("全般設定"), QStringLiteral("ヘルプ")};
    const std::array<int, 3> lefts = {0, 1320, 2640};
    for (int i = 0; i < 3; ++i) {
        command1_[i] = NewButton(client, captions[i], QStringLiteral("Command1_%1").arg(i + 1),
                                 {lefts[i], 0, 1335, 375});
    }
    command2_ = NewButton(client, QStringLiteral("開始"), "Command2", {4320, 0, 1095, 375});

    richTextBox1_ = new LogView(client);
    richTextBox1_->setObjectName("RichTextBox1");
    richTextBox1_->setGeometry(TwipsToPixels(QRect(0, kLogTopTwips, 8295, kLogMaxHeightTwips)));

    entryList_ = NewListView(client, &session_.Scan.EntryList());
    entryList_->setColumnHidden(1, true);  // the page name travels with the row, unseen
    entryList_->setObjectName("EntryList");
    entryList_->setGeometry(TwipsToPixels(QRect(0, 3120, 5295, 2895)));

    tryList_ = NewListView(client, &session_.Dispatcher.TryList());
    tryList_->setObjectName("TryList");
    tryList_->setGeometry(TwipsToPixels(QRect(5400, 3120, 2775, 1455)));

    // Shown with its columns; nothing ever fills it. It lies where the log
    // is, beneath it, so the log's records are never hidden.
    listView3_ = NewListView(
        client, new platform::RowList({QStringLiteral("URL"), QStringLiteral("残り")}, this));
    listView3_->setObjectName("ListView3");
    listView3_->setGeometry(TwipsToPixels(QRect(5400, 2160, 735, 495)));
    listView3_->stackUnder(richTextBox1_);
}

void Form1::BuildStatusBar() {
    // The panels are placed by hand, not by the status bar's layout: a panel's
    // width must never set a minimum width for the window.
    statusBar()->setFixedHeight(TwipsToPixels(kStatusBarHeightTwips));
    statusBar()->setSizeGripEnabled(false);
    panel1_ = new QLabel(statusBar());
    panel1_->setObjectName("StatusPanel1");
    panel2_ = new QLabel(statusBar());
    panel2_->setObjectName("StatusPanel2");
    const int height = TwipsToPixels(kStatusBarHeightTwips);
    const int width1 = TwipsToPixels(kClientWidthTwips - kStatusPanel2Twips);
    panel1_->setGeometry(0, 0, width1, height);
    panel2_->setGeometry(width1, 0, TwipsToPixels(kStatusPanel2Twips), height);
    progressPanel_ = new QLabel(statusBar());
    progressPanel_->setObjectName("ProgressPanel");
    PlaceProgressPanel();
}

void Form1::PlaceProgressPanel() {
    // At the right end of panel 1, whose text then stops short of it, so that
    // both panels keep their places and texts.
    const int width = progressPanel_->text().isEmpty() ? 0 : progressPanel_->sizeHint().width();
    progressPanel_->setGeometry(panel1_->width() - width, 0, width, panel1_->height());
    panel1_->setContentsMargins(0, 0, width, 0);
}

void Form1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    const int clientWidth = centralWidget()->width();
    // The status bar lies below the central widget here, so the log's room
    // is the central widget's height below the log's top.
    const int clientHeight = centralWidget()->height();

    QRect log = richTextBox1_->geometry();
    log.setLeft(0);
    log.setWidth(clientWidth);
    // The log takes the height below its top, but never reaches under the
    // queue and the retry list, which would hide the newest records.
    const int logHeight = clientHeight - TwipsToPixels(kLogTopTwips);
    if (logHeight > 0) {
        log.setHeight(std::min(logHeight, TwipsToPixels(kLogMaxHeightTwips)));
    }
    richTextBox1_->setGeometry(log);

    const int panel1Width = clientWidth - TwipsToPixels(kStatusPanel2Twips);
    if (panel1Width > 0) {
        panel1_->resize(panel1Width, panel1_->height());
    }
    panel2_->setGeometry(panel1_->width(), 0, std::max(0, clientWidth - panel1_->width()),
                         panel2_->height());
    PlaceProgressPanel();
}

void Form1::ShowForm2() {
    if (!form2_) {
        form2_ = new registry::Form2(session_.Settings, session_.Pages, dialogs_, this);
    }
    form2_->show();
    form2_->raise();
    form2_->activateWindow();
}

void Form1::ShowForm3() {
    if (!form3_) {
        form3_ =
            new settings::Form3(session_.Settings, dialogs_, session_.Scan.ExcludedDomains(), this);
    }
    form3_->show();
    form3_->raise();
    form3_->activateWindow();
}

void Form1::ConnectSession() {
    connect(command1_[0], &QPushButton::clicked, this, &Form1::ShowForm2);
    connect(command1_[1], &QPushButton::clicked, this, &Form1::ShowForm3);
    connect(command1_[2], &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(HelpPageUrl(QCoreApplication::applicationDirPath())); });
    connect(command2_, &QPushButton::clicked, this,
            [this] { session_.RunControl.Command2_Click(); });
    connect(richTextBox1_, &LogView::AddressDropped, this, [this](const QString& address) {
        ShowForm2();
        form2_->GetURLFromOut(address);
    });
    connect(&session_.RunControl, &crawl::RunControl::Changed, this, &Form1::ShowRunState);
    // Panel 1 keeps the update notice until a scheduled scan names its page.
    connect(&session_.RunControl, &crawl::RunControl::StatusPanel1Changed, this,
            [this] { panel1_->setText(session_.RunControl.StatusPanel1()); });
    connect(&session_.Progress, &PassProgress::Changed, this, [this] {
        progressPanel_->setText(ProgressText(session_.Progress.Counts()));
        PlaceProgressPanel();
    });
    connect(&session_.Log, &dispatch::ActivityLog::Changed, this, [this] {
        if (session_.Log.Text().isEmpty()) {
            richTextBox1_->clear();
        }
    });
    connect(&session_.Log, &dispatch::ActivityLog::Appended, this, [this](const QString& piece) {
        // The newest record stays in view.
        richTextBox1_->moveCursor(QTextCursor::End);
        richTextBox1_->insertPlainText(piece);
        richTextBox1_->moveCursor(QTextCursor::End);
    });
}

void Form1::ShowRunState() {
    command2_->setText(session_.RunControl.Command2Caption());
    panel2_->setText(session_.RunControl.StatusPanel2());
}

QAction* Form1::MenuItem(const char* name) const {
    return findChild<QAction*>(name);
}

void Form1::ConnectMenus() {
    connect(MenuItem("mnuAdd"), &QAction::triggered, this, &Form1::ShowForm2);
    connect(MenuItem("mnuVisible"), &QAction::triggered, tray_, &TrayIcon::ShowWindows);
    connect(MenuItem("mnuGoTray"), &QAction::triggered, tray_, &TrayIcon::HideWindows);
    // Ends at once: the engine is not reset on this path.
    connect(MenuItem("mnuEnd"), &QAction::triggered, this, &Form1::EndProgram);
}

void Form1::PlaceTrayItemsInFileMenu() {
    // The tray menu's own actions, so that each does what it does there.
    for (QAction* item :
         {trayItemsSeparator_, MenuItem("mnuAdd"), MenuItem("mnuVisible"), MenuItem("mnuEnd")}) {
        if (tray_->Available()) {
            mnuFile_->removeAction(item);
        } else {
            mnuFile_->addAction(item);
        }
    }
}

void Form1::closeEvent(QCloseEvent* event) {
    // The end begins before the reset, whose waits then run no handler that
    // could place a new transfer.
    platform::BeginShutdown();
    session_.Engine.EngineInit();
    event->accept();
    EndProgram();
}

void Form1::EndProgram() {
    // This may run inside a start press or a tick, nested in a scan's or the
    // dispatcher's wait. Once the end has begun those waits return and the
    // loops below stop, so the stack unwinds to the application's loop,
    // which the quit then ends.
    platform::BeginShutdown();
    tray_->Remove();
    QCoreApplication::quit();
}

}  // namespace mainwindow
