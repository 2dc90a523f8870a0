// Draws the windows that the README shows, each in a state worth seeing, and
// saves them as PNG pictures in the folder given as the only argument. Run it
// on Qt's offscreen platform through docs/make-screenshots.sh.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "TestHttpServer.h"
#include "mainwindow/Form1.h"
#include "mainwindow/QtUserDialogs.h"
#include "mainwindow/Session.h"
#include "platform/core/EventLoop.h"
#include "registry/Form2.h"
#include "settings/Form3.h"
#include "transfer/PInetForm.h"

namespace {

bool Save(QWidget& window, const QString& folder, const QString& name) {
    const QString path = folder + "/" + name;
    if (!window.grab().toImage().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The main window with a finished download and a retry in the log, a file in
// the queue and the retry list, and a page being scanned.
bool MainWindow(const QString& folder) {
    const QTemporaryDir programFolder;
    mainwindow::QtUserDialogs dialogs;
    mainwindow::Session session(programFolder.path(), "pikomike", dialogs);
    mainwindow::Form1 form(session, dialogs);
    form.show();
    session.Log.Append("ok\tok\t00,212(ms)\thttp://gallery.example/files/a.jpg\r\n");
    session.Log.Append(
        "NG\thttp://gallery.example/files/b.jpg\t接続できませんでした（Failed to connect to "
        "gallery.example port 80 after 3 ms: Couldn't connect to server）\tRetryに追加　残り:2\r\n"
        "00,000(ms)\t"
        "http://gallery.example/files/b.jpg\r\n");
    session.Scan.EntryList().Add({"http://gallery.example/files/c.jpg", "Gallery"});
    session.Dispatcher.TryList().Add({"http://gallery.example/files/b.jpg", "2"});
    form.StatusPanel(1)->setText("http://gallery.example/index.html");
    form.StatusPanel(2)->setText("12分");
    QCoreApplication::processEvents();
    return Save(form, folder, "main-window.png");
}

// Both dialogs as a first opening shows them.
bool Dialogs(const QString& folder) {
    const QTemporaryDir programFolder;
    mainwindow::QtUserDialogs dialogs;
    mainwindow::Session session(programFolder.path(), "pikomike", dialogs);
    {
        registry::Form2 pageSettings(session.Settings, session.Pages, dialogs);
        pageSettings.show();
        QCoreApplication::processEvents();  // the list has the focus
        if (!Save(pageSettings, folder, "page-settings.png")) {
            return false;
        }
    }
    QStringList excludedDomains;
    settings::Form3 generalSettings(session.Settings, dialogs, excludedDomains);
    generalSettings.show();  // pictured before the window is active: no field has the focus
    return Save(generalSettings, folder, "general-settings.png");
}

// The tray icon's menu, and the box of page names that a start press shows
// before it scans them.
bool TrayMenuAndStartBox(const QString& folder) {
    const QTemporaryDir programFolder;
    mainwindow::QtUserDialogs dialogs;
    mainwindow::Session session(programFolder.path(), "pikomike", dialogs);
    mainwindow::Form1 form(session, dialogs);
    QMenu& menu = *form.mnuTray();
    menu.adjustSize();
    if (!Save(menu, folder, "tray-menu.png")) {
        return false;
    }
    const std::unique_ptr<QMessageBox> startBox = mainwindow::QtUserDialogs::NewMessageBox(
        QStringLiteral("Gallery\r\nDaily photos\r\n"), nullptr);
    startBox->show();
    QCoreApplication::processEvents();
    return Save(*startBox, folder, "start-box.png");
}

// Slots 1 to 4 of `engine`: timed out, done and held, failed, and in use.
bool FillSlots(transfer::TransferEngine& engine, const TestHttpServer& server,
               const std::atomic<int>& holds) {
    const auto status = [&](int slot) { return engine.Slots().SlotStatus.at(slot); };
    const auto waitFor = [](const std::function<bool()>& done) {
        return platform::WaitUntil(done, 20000);
    };
    engine.Tout = 1;
    if (engine.RequestURL(server.Url("/hold")) != 1 ||
        !waitFor([&] { return engine.GetRequestDATA() == -1 && status(1) == 2; })) {
        return false;
    }
    engine.Tout = 60;
    if (engine.RequestURL(server.Url("/bytes/3000?close=1")) != 2 ||
        !waitFor([&] { return status(2) == 2; })) {
        return false;
    }
    TestHttpServer stopped;
    stopped.Start();
    const QString refused = stopped.Url("/gone.bin");
    stopped.Stop();
    if (engine.RequestURL(refused) != 3 || !waitFor([&] { return status(3) == 2; })) {
        return false;
    }
    return engine.RequestURL(server.Url("/hold")) == 4 && waitFor([&] { return holds == 2; });
}

// The status window with one slot of each state, from a local server.
bool StatusWindow(const QString& folder) {
    std::mutex mutex;
    std::condition_variable releasedChanged;
    bool released = false;
    std::atomic<int> holds{0};
    TestHttpServer server;
    server.Server().Get("/hold", [&](const httplib::Request&, httplib::Response& response) {
        ++holds;
        std::unique_lock lock(mutex);
        releasedChanged.wait(lock, [&] { return released; });
        response.set_content("late", "text/plain");
    });
    server.Server().Get("/bytes/3000", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Connection", "close");
        response.set_content(std::string(3000, 'a'), "application/octet-stream");
    });
    server.Start();

    bool saved = false;
    {
        const QTemporaryDir programFolder;
        mainwindow::QtUserDialogs dialogs;
        mainwindow::Session session(programFolder.path(), "pikomike", dialogs);
        transfer::PInetForm form(session.Engine);
        form.show();
        if (FillSlots(session.Engine, server, holds)) {
            saved = Save(form, folder, "status-window.png");
        } else {
            std::fprintf(stderr, "the transfers did not reach their states\n");
        }
        // The held requests answer, so the engine and the server can stop.
        {
            const std::lock_guard lock(mutex);
            released = true;
        }
        releasedChanged.notify_all();
    }
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder for the pictures>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    return MainWindow(folder) && Dialogs(folder) && TrayMenuAndStartBox(folder) &&
                   StatusWindow(folder)
               ? 0
               : 1;
}
