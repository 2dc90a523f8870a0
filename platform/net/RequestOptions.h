#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/net/CurlHandles.h"

namespace platform {

// A header text ("REFERER:..." CR LF "USER_AGENT:..."): its non-empty lines,
// sent as they stand but for a CR or LF inside one, which becomes a blank,
// the agent named on its "USER_AGENT:" line, which is also the User-Agent
// the server sees, and the referer of its "REFERER:" line.
struct RequestHeaders {
    CurlSlist lines;
    QByteArray agent;
    QByteArray referer;
};

RequestHeaders ParseHeaderText(const QString& headerText);

// The non-empty lines of a header text, with a CR or LF inside one made a
// blank, as ParseHeaderText sends them.
QStringList HeaderLines(const QString& headerText);

// What every request of the program shares: a GET of `url` over http or https
// only (redirects included, at most 10 of them) with `headers`. Both `url` and
// `headers` must outlive the transfer.
void SetRequestOptions(CURL* easy, const QByteArray& url, const RequestHeaders& headers);

// The slowest a request may go: below `bytesPerSecond` for `seconds` on end
// it ends with CURLE_OPERATION_TIMEDOUT. 0 bytes per second sets no bound.
struct LowSpeedLimit {
    long bytesPerSecond = 0;
    long seconds = 0;
};

// How a request reaches its server: through `proxy`
// ("http://[user:password@]host:port") when it is not empty, else through the
// proxy the environment names (http_proxy, https_proxy, no_proxy), no slower
// than `lowSpeed`, and trusting the system's certificate authorities and
// those of `extraCaFile` (SetTrustAnchors).
void SetConnectionOptions(CURL* easy, const QByteArray& proxy, const LowSpeedLimit& lowSpeed,
                          const QByteArray& extraCaFile);

// `text` with the user name and password of `proxy` taken out wherever the
// proxy's address appears in it, for texts a user may see.
QString WithoutProxyCredentials(const QString& text, const QString& proxy);

}  // namespace platform
