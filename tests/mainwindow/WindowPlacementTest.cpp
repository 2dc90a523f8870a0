// The windows on a screen of 640 x 400 pixels (this test's platform), smaller
// than the main window's and the status window's designed sizes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "MainWindowOnFreshFolder.h"
#include "QStringPrinter.h"
#include "mainwindow/QtUserDialogs.h"
#include "registry/Form2.h"
#include "settings/Form3.h"
#include "transfer/PInetForm.h"

namespace {

testing::AssertionResult FrameInsideScreen(const QWidget& window) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = window.frameGeometry();
    if (area.contains(frame)) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << window.windowTitle().toStdString() << " at " << frame.x() << "," << frame.y() << " "
           << frame.width() << "x" << frame.height() << " reaches past " << area.width() << "x"
           << area.height();
}

// Shows `window` where it was put, runs the events its showing queued.
void ShowAt(QWidget& window, const QPoint& place) {
    window.hide();
    window.move(place);
    window.show();
    QCoreApplication::processEvents();
}

}  // namespace

TEST(WindowPlacement, EveryWindowLiesInsideTheScreenWhereverItWasLeft) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(640, 400));
    Window window;
    mainwindow::Form1& form = window.form;
    form.show();
    form.ShowForm2();
    form.Command1(2)->click();
    QCoreApplication::processEvents();
    QWidget* form2 = form.PageSettingsDialog();
    QWidget* form3 = form.findChild<settings::Form3*>();
    ASSERT_NE(form2, nullptr);
    ASSERT_NE(form3, nullptr);
    transfer::PInetForm& status = form.StatusWindow();
    status.show();
    QCoreApplication::processEvents();

    const QSize designed2 = form2->size();
    const QSize designed3 = form3->size();
    for (QWidget* shown :
         {static_cast<QWidget*>(&form), form2, form3, static_cast<QWidget*>(&status)}) {
        SCOPED_TRACE(shown->windowTitle().toStdString());
        EXPECT_TRUE(FrameInsideScreen(*shown));
        for (const QPoint place : {QPoint(0, 0), QPoint(500, 300), QPoint(-100, -50)}) {
            ShowAt(*shown, place);
            EXPECT_TRUE(FrameInsideScreen(*shown)) << "left at " << place.x() << "," << place.y();
        }
    }
    // The dialogs fit as designed: only moved, never shrunk.
    EXPECT_EQ(form2->size(), designed2);
    EXPECT_EQ(form3->size(), designed3);
    // A dialog that fits where it was left stays there.
    ShowAt(*form3, QPoint(40, 10));
    EXPECT_EQ(form3->frameGeometry().topLeft(), QPoint(40, 10));
}

TEST(WindowPlacement, TheTitlesShowWholeAndWithoutABlank) {
    Window window;
    EXPECT_EQ(window.form.StatusWindow().windowTitle(), "しんこうじょうきょう");

    mainwindow::QtUserDialogs dialogs;
    dialogs.SetParent(&window.form);
    window.form.show();
    QString title;
    QRect frame;
    int titleWidth = 0;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            return;
        }
        title = box->windowTitle();
        frame = box->frameGeometry();
        titleWidth = box->fontMetrics().horizontalAdvance(title);
        box->button(QMessageBox::Ok)->click();
    });
    dialogs.ShowMessage("Pics\r\n");  // the start box of one page
    EXPECT_EQ(title, "ぴこみけ");
    // Room for the title beside a window manager's icon and three buttons.
    EXPECT_GE(frame.width(), titleWidth + 150);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(frame));
}
