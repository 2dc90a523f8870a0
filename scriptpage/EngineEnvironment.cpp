#include "scriptpage/EngineEnvironment.h"

#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>

namespace {

void SetUnlessSet(const char* name, const QByteArray& value) {
    if (qEnvironmentVariableIsEmpty(name)) {
        qputenv(name, value);
    }
}

}  // namespace

void PrepareEngineEnvironment() {
    // Nothing is ever shown: no display is needed, nor used when there is one.
    SetUnlessSet("QT_QPA_PLATFORM", "offscreen");
    // The engine's sandbox cannot run as root and the engine refuses to start
    // with it there; for any other user it stays on.
    if (::geteuid() == 0) {
        SetUnlessSet("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // A page without a view counts as hidden, and the engine would slow its
    // timers to one a second. A small /dev/shm (containers) makes every load
    // fail unless shared memory goes to /tmp. No GPU is needed to read pages.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags +=
        " --disable-background-timer-throttling --disable-renderer-backgrounding"
        " --disable-dev-shm-usage --disable-gpu";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    // The engine takes its proxy from the desktop's settings where it knows
    // the desktop, else from http_proxy, https_proxy and no_proxy. The
    // program shows nothing, so it runs as outside any desktop and reads the
    // environment, as the page loader's libcurl does.
    for (const char* desktop : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                                "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION"}) {
        qunsetenv(desktop);
    }
    // The engine's own notices would fill a cron job's mail.
    SetUnlessSet("QT_LOGGING_RULES", "*.debug=false;*.info=false;*.warning=false;js.*=false");
}
