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
    script.write("#!/bin/sh\nexec sleep 600\n");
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        platform::CurlMulti multi;
        ScriptPages scripts(c.program);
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
        browser.Navigate2("http://127.0.0.1:9/page.html", "REFERER:http://127.0.0.1:9/");
        ASSERT_TRUE(WaitUntil([&] { return completed; }, 20000));
        EXPECT_TRUE(browser.Document().BodyOuterHTML().toString().contains("ページを表示できません。"));
        ASSERT_EQ(troubles.size(), 1);
        EXPECT_TRUE(troubles[0].startsWith(c.record)) << troubles[0].toStdString();
        EXPECT_TRUE(troubles[0].endsWith("http://127.0.0.1:9/page.html"))
            << troubles[0].toStdString();
        EXPECT_EQ(scripts.ProcessId(), 0);
    }
}

// The proxy reaches the program in its environment, never on its command
// line, where every user could read a password; the engine takes a changed
// proxy late, so a page for another proxy has a new program started.
TEST(ScriptPagesProgramTest, EachProxyHasAProgramStartedWithItInItsEnvironment) {
    QTemporaryDir folder;
    const QString starts = folder.filePath("starts");
    const QString program = folder.filePath("program");
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(("#!/bin/sh\necho \"$# $PIKOMIKE_SCRIPTPAGE_PROXY\" >> '" + starts +
                  "'\nexec cat > /dev/null\n")
                     .toUtf8());
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto started = [&starts] {
        QFile file(starts);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    ScriptPages scripts(program);
    QList<platform::scriptpage::Answer> answers;
    const auto load = [&](const QString& proxy) {
        platform::scriptpage::Request request;
        request.url = "http://127.0.0.1:9/page.html";
        scripts.Load(
            request, [&](const platform::scriptpage::Answer& answer) { answers << answer; }, proxy);
    };
    load("http://user:secret@127.0.0.1:3128");
    ASSERT_TRUE(WaitUntil([&] { return !started().isEmpty(); }, 20000));
    EXPECT_EQ(started(), "0 http://user:secret@127.0.0.1:3128\n");

    load("");
    ASSERT_TRUE(WaitUntil([&] { return started().count('\n') == 2; }, 20000));
    EXPECT_EQ(started(), "0 http://user:secret@127.0.0.1:3128\n0 \n");
    // The page the first program held has failed.
    ASSERT_EQ(answers.size(), 1);
    EXPECT_FALSE(answers[0].ok);
}

}  // namespace
