/*
 * Splits a header text into cleaned lines, builds libcurl's header list from them, and sets up an
 * easy handle for a GET. ParseHeaderText takes its lines from HeaderLines, so the list, the agent
 * and the referer all come from the same cleaned text. SetRequestOptions and SetConnectionOptions
 * set separate options on the handle and start no transfer.
 */
#include "platform/net/RequestOptions.h"

#include "platform/net/TrustAnchors.h"

namespace platform {

namespace {

constexpr char kAgentPrefix[] = "USER_AGENT:";
constexpr char kRefererPrefix[] = "REFERER:";
constexpr long kMaxRedirects = 10;

}  // namespace

QStringList HeaderLines(const QString& headerText) {
    QStringList lines;
    for (QString line : headerText.split("\r\n")) {
        // A CR or LF left inside a line came with a referer or an agent; sent
        // as it stands it would end the header early and start one of its own.
        line.replace('\r', ' ').replace('\n', ' ');
        if (!line.isEmpty()) {
            lines.append(line);
        }
    }
    return lines;
}

RequestHeaders ParseHeaderText(const QString& headerText) {
    RequestHeaders headers;
    for (const QString& line : HeaderLines(headerText)) {
        AppendHeaderLine(headers.lines, line.toUtf8().constData());
        if (line.startsWith(kAgentPrefix, Qt::CaseInsensitive)) {
            // sizeof counts the closing NUL, hence the minus one: "USER_AGENT:" has 11 characters
            // and the value starts at index 11. A later line with the same prefix replaces the
            // value.
            headers.agent = line.mid(int(sizeof kAgentPrefix) - 1).trimmed().toUtf8();
        } else if (line.startsWith(kRefererPrefix, Qt::CaseInsensitive)) {
            headers.referer = line.mid(int(sizeof kRefererPrefix) - 1).trimmed().toUtf8();
        }
    }
    return headers;
}

void SetRequestOptions(CURL* easy, const QByteArray& url, const RequestHeaders& headers) {
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Keeps libcurl from using signals for its timeouts, which would be unsafe with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.lines.get());
    if (!headers.agent.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_USERAGENT, headers.agent.constData());
    }
}

void SetConnectionOptions(CURL* easy, const QByteArray& proxy, const LowSpeedLimit& lowSpeed,
                          const QByteArray& extraCaFile) {
    SetTrustAnchors(easy, extraCaFile);
    // An empty string given to libcurl would turn proxies off, the environment's included, so the
    // option is left alone.
    if (!proxy.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.constData());
    }
    if (lowSpeed.bytesPerSecond > 0 && lowSpeed.seconds > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, lowSpeed.bytesPerSecond);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, lowSpeed.seconds);
    }
}

QString WithoutProxyCredentials(const QString& text, const QString& proxy) {
    // By position, not by parsing: libcurl quotes an address it could not
    // parse as it stands.
    const qsizetype hostStart = proxy.indexOf("://") + 3;
    const qsizetype at = proxy.lastIndexOf('@');
    if (hostStart < 3 || at < hostStart) {
        return text;
    }
    return QString(text).replace(proxy, proxy.left(hostStart) + proxy.mid(at + 1));
}

}  // namespace platform
