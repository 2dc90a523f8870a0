#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/net/CurlHandles.h"

namespace platform {

// A header text ("REFERER:..." CR LF "USER_AGENT:..."): its non-empty lines,
// sent as they stand but for a CR or LF inside one, which becomes a blank,
// and the agent named on its "USER_AGENT:" line, which is also the User-Agent
// the server sees.
struct RequestHeaders {
    CurlSlist lines;
    QByteArray agent;
};

RequestHeaders ParseHeaderText(const QString& headerText);

// The non-empty lines of a header text, with a CR or LF inside one made a
// blank, as ParseHeaderText sends them.
QStringList HeaderLines(const QString& headerText);

// What every request of the program shares: a GET of `url` over http or https
// only (redirects included, at most 10 of them) with `headers`. Both `url` and
// `headers` must outlive the transfer.
void SetRequestOptions(CURL* easy, const QByteArray& url, const RequestHeaders& headers);

}  // namespace platform
