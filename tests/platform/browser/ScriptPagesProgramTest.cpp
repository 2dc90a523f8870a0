// A program that is missing, as in a build without the browser engine, or
// one that never answers: the page fails with the error document and a
// record that says why.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "QStringPrinter.h"
#include "platform/browser/ScriptPages.h"
#include "platform/browser/WebBrowser.h"
#include "platform/core/EventLoop.h"
#include "platform/net/CurlMulti.h"

using platform::ScriptPages;
using platform::WaitUntil;
using platform::WebBrowser;

namespace {

TEST(ScriptPagesProgramTest, AMissingOrSilentProgramFailsThePageWithARecord) {
    QTemporaryDir folder;
    const QString silent = folder.filePath("silent");
    QFile script(silent);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // With exec the sleep takes over the shell's process, so ending that one process leaves no
    // sleeping child behind.
    script.write("#!/bin/sh\nexec sleep 600\n");
    // Closed before it is run: this writes out the buffered text, and Linux refuses to execute a
    // file that is still open for writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    struct Case {
        QString program;
        QString record;
    };
    const Case cases[] = {
        {folder.filePath("absent"), "スクリプトを実行するプログラムがありません"},
        {silent, "スクリプトを実行するプログラムが応答しないため終了させました"},
    };
    // Each case gets its own objects, so a record or a process of the first case cannot count in
    // the second.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        platform::CurlMulti multi;
        ScriptPages scripts(c.program);
        // Together with the page's time-out of 300 ms below, this short grace keeps the silent
        // case brief; the 20 s wait further down is only an upper bound.
        scripts.SetGraceMs(200);
        WebBrowser browser(multi);
        browser.SetScriptPages(&scripts);
        browser.SetRunScripts(true);
        browser.SetTimeout(300);
        QStringList troubles;
        QObject::connect(
            &scripts, &ScriptPages::Trouble,
            [&](const QString& text, const QString& address) { troubles << text + " " + address; });
        bool completed = false;
        QObject::connect(&browser, &WebBrowser::DocumentComplete, [&] { completed = true; });
        // Nothing has to listen at this address: the expected record speaks of the program, not of
        // a refused connection.
        browser.Navigate2("http://127.0.0.1:9/page.html", "REFERER:http://127.0.0.1:9/");
        ASSERT_TRUE(WaitUntil([&] { return completed; }, 20000));
        EXPECT_TRUE(browser.Document().BodyOuterHTML().contains("ページを表示できません。"));
        // Exactly one record per failed page; the check must stop the test here because the next
        // lines read the first entry.
        ASSERT_EQ(troubles.size(), 1);
        EXPECT_TRUE(troubles[0].startsWith(c.record)) << troubles[0].toStdString();
        EXPECT_TRUE(troubles[0].endsWith("http://127.0.0.1:9/page.html"))
            << troubles[0].toStdString();
        // No process may remain in either case: the absent program never started, and the silent
        // one has been ended by the time the page completes.
        EXPECT_EQ(scripts.ProcessId(), 0);
    }
}

}  // namespace
