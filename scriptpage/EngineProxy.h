#pragma once

#include <QString>

// The proxy the loader started the program with
// (platform::scriptpage::kProxyVariable), taken out of the environment so
// that the engine's own processes do not inherit it.
QString TakeStartProxy();

// Has the engine's requests go through `proxy`
// ("http://[user:password@]host:port"), or, when it is empty, through the
// proxy that the environment names (http_proxy, https_proxy, no_proxy). Only
// before the first request: the engine takes a change late.
void UseProxy(const QString& proxy);
