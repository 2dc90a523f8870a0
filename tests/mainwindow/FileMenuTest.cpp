// The File menu on a desktop without a notification area, where the tray menu
// cannot be opened: it also offers the tray menu's commands. Qt's offscreen
// platform has no notification area. Each test runs in a process of its own,
// so the end begun by "ぷろぐらむを終了" ends nothing but its test.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include "MainWindowOnFreshFolder.h"
#include "QStringPrinter.h"
#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "mainwindow/Form1.h"
#include "mainwindow/Session.h"
#include "mainwindow/TrayIcon.h"
#include "platform/core/EventLoop.h"
#include "registry/Form2.h"
#include "transfer/PInetForm.h"

using mainwindow::Form1;

namespace {

QStringList Items(const QMenu& menu) {
    QStringList items;
    for (const QAction* action : menu.actions()) {
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return items;
}

// Opens the File menu and clicks the item with this text, as the user does.
void ChooseFromFileMenu(Form1& form, const QString& text) {
    QMenu& menu = *form.mnuFile();
    QAction* chosen = nullptr;
    for (QAction* action : menu.actions()) {
        if (action->text() == text) {
            chosen = action;
        }
    }
    ASSERT_NE(chosen, nullptr) << text.toStdString();
    menu.popup(form.mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(chosen).center());
    EXPECT_FALSE(menu.isVisible());
}

}  // namespace

TEST(FileMenu, HoldsTheTrayMenusCommandsOnlyWhenThereIsNoTray) {
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    Window window;
    Form1& form = window.form;
    EXPECT_EQ(form.mnuFile()->title(), "File");
    const QStringList withoutTray = {"タスクトレイにしまう", "-", "追加", "ぷろぐらむを表示",
                                     "ぷろぐらむを終了"};
    EXPECT_EQ(Items(*form.mnuFile()), withoutTray);

    form.Tray().SetAvailable(true);
    EXPECT_EQ(Items(*form.mnuFile()), QStringList{"タスクトレイにしまう"});
    // The tray menu keeps its items when the File menu gives them back.
    EXPECT_EQ(Items(*form.mnuTray()), (QStringList{"追加", "保存フォルダ表示", "ぷろぐらむを表示",
                                                   "-", "ぷろぐらむを終了"}));

    form.Tray().SetAvailable(false);
    EXPECT_EQ(Items(*form.mnuFile()), withoutTray);
}

TEST(FileMenu, AddOpensThePageSettingsDialog) {
    Window window;
    window.form.show();
    ChooseFromFileMenu(window.form, "追加");
    ASSERT_NE(window.form.PageSettingsDialog(), nullptr);
    EXPECT_TRUE(window.form.PageSettingsDialog()->isVisible());
    EXPECT_EQ(window.form.findChildren<registry::Form2*>().size(), 1);
}

TEST(FileMenu, ShowProgramBringsBackTheMainAndTheStatusWindow) {
    Window window;
    Form1& form = window.form;
    form.show();
    ChooseFromFileMenu(form, "タスクトレイにしまう");
    ASSERT_TRUE(form.isMinimized());
    ASSERT_FALSE(form.StatusWindow().isVisible());

    ChooseFromFileMenu(form, "ぷろぐらむを表示");
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());
    EXPECT_TRUE(form.StatusWindow().isVisible());
}

// As from the tray menu: the end begins, the tray icon goes, and the
// application's loop returns.
TEST(FileMenu, EndProgramEndsTheProgram) {
    Window window;
    Form1& form = window.form;
    form.show();
    ASSERT_TRUE(form.Tray().Visible());
    QTimer::singleShot(0, &form, [&] {
        ChooseFromFileMenu(form, "ぷろぐらむを終了");
        if (testing::Test::HasFailure()) {
            QCoreApplication::exit(1);  // the item was not there to choose
        }
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(platform::ShuttingDown());
    EXPECT_FALSE(form.Tray().Visible());
}
