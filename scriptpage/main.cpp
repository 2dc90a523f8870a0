// pikomike-scriptpage: loads pages in a browser engine with their scripts
// run, for pikomike's page loader, which starts it. It reads one request per
// line on standard input and writes one answer per line on standard output
// (platform/browser/ScriptPageProtocol.h), and ends at the end of its input,
// on SIGTERM or SIGINT, and when the program that started it ends.

#include <sys/prctl.h>
#include <unistd.h>

#include <QGuiApplication>
#include <csignal>

#include "platform/browser/ScriptPageProtocol.h"
#include "platform/core/TerminationSignals.h"
#include "scriptpage/EngineEnvironment.h"
#include "scriptpage/EngineProxy.h"
#include "scriptpage/PageRenderer.h"
#include "scriptpage/StdioLines.h"

int main(int argc, char* argv[]) {
    // The end of the input tells that the starter has ended; this tells it
    // too when some other process holds the input open.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    PrepareEngineEnvironment();
    QGuiApplication app(argc, argv);
    UseProxy(TakeStartProxy());
    // Ends the event loop, so that the engine shuts down and takes its own
    // processes with it.
    platform::OnTerminationSignals(&QCoreApplication::quit);

    PageRenderer renderer([](const platform::scriptpage::Answer& answer) {
        StdioLines::Write(platform::scriptpage::EncodeAnswer(answer));
    });
    StdioLines input;
    QObject::connect(&input, &StdioLines::LineRead, &renderer, [&renderer](const QByteArray& line) {
        const auto request = platform::scriptpage::DecodeRequest(line);
        if (!request) {
            return;  // not a request; the loader only sends requests
        }
        renderer.Load(*request);
    });
    QObject::connect(&input, &StdioLines::Ended, &app, &QCoreApplication::quit);
    return app.exec();
}
