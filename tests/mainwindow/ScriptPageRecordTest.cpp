// A page whose scripts are run, in a session without the script page program
// (a build without the browser engine): the page is not loaded, and the
// activity log says why.

#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "RecordingDialogs.h"
#include "TempFolder.h"
#include "TestHttpServer.h"
#include "mainwindow/Session.h"

namespace {

TEST(ScriptPageRecordTest, WithoutTheProgramAScriptPageFailsWithARecordInTheLog) {
    TestHttpServer server;
    server.Server().Get("/page.html", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(R"(<a href="files/a.jpg">a</a>)", "text/html");
    });
    server.Start();
    TempFolder folder;
    folder.Write("pikomike.ini", "[Gallery]\r\nSCRIPT=1\r\n");
    RecordingDialogs dialogs;
    // The program's own folder, where the script page program would be, is
    // the test's folder.
    mainwindow::Session session{folder.Path(), folder.File("pikomike"), dialogs};

    const QString page = server.Url("/page.html");
    session.Scan.ScanPage("Gallery", page);

    EXPECT_EQ(session.Scan.ListView1().Count(), 0);
    EXPECT_EQ(session.Log.Text(), "NG\tスクリプトを実行するプログラムがありません: " +
                                      folder.File("pikomike-scriptpage") + "\t" + page + "\r\n");
}

}  // namespace
