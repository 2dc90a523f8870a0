#include "scriptpage/EngineProxy.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>
#include <QtGlobal>

#include "platform/browser/ScriptPageProtocol.h"

namespace {

// libcurl's port for a proxy address without one, so that both loaders
// reach the same proxy.
constexpr int kDefaultProxyPort = 1080;

}  // namespace

QString TakeStartProxy() {
    const QString proxy = qEnvironmentVariable(platform::scriptpage::kProxyVariable);
    qunsetenv(platform::scriptpage::kProxyVariable);
    return proxy;
}

void UseProxy(const QString& proxy) {
    // The engine reads the environment only through the system's settings;
    // Qt's own application proxy would send everything direct.
    if (proxy.isEmpty()) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        return;
    }
    const QUrl url(proxy);
    // The engine answers the proxy's request for credentials with these.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, url.host(),
                                                     quint16(url.port(kDefaultProxyPort)),
                                                     url.userName(), url.password()));
}
