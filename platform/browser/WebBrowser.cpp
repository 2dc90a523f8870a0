#include "platform/browser/WebBrowser.h"

#include <QMetaObject>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "platform/browser/PageAddress.h"
#include "platform/browser/ScriptPages.h"
#include "platform/html/PageCharset.h"
#include "platform/net/CurlMulti.h"
#include "platform/net/TransferFailure.h"

namespace platform {

namespace {

constexpr qsizetype kMaxBodyBytes = 32 * 1024 * 1024;
// The engine shows a page given as text up to 2 MiB of it (measured here:
// 2,000,110 bytes showed, 2,200,110 did not).
constexpr qsizetype kMaxHandOverBytes = 2000 * 1000;

bool IsWebAddress(const QUrl& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

bool IsRefererLine(const QString& name) {
    return name.compare(QLatin1String("REFERER"), Qt::CaseInsensitive) == 0;
}

// The header lines of `headerText` as name and value.
QList<std::pair<QString, QString>> HeaderPairs(const QString& headerText) {
    QList<std::pair<QString, QString>> pairs;
    for (const QString& line : HeaderLines(headerText)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            pairs.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
    }
    return pairs;
}

QString RefererOf(const QString& headerText) {
    for (const auto& [name, value] : HeaderPairs(headerText)) {
        if (IsRefererLine(name)) {
            return value;
        }
    }
    return {};
}

// The engine sends a referer of the page's own site, or a bare origin, as
// given; another site's address with a path makes it cancel the request.
bool EngineSendsReferer(const QUrl& page, const QString& referer) {
    if (referer.isEmpty()) {
        return true;
    }
    const QUrl url(referer);
    if (!IsWebAddress(url)) {
        return false;
    }
    const bool sameOrigin =
        url.scheme() == page.scheme() && url.host() == page.host() && url.port(-1) == page.port(-1);
    const bool bareOrigin =
        (url.path().isEmpty() || url.path() == "/") && !url.hasQuery() && !url.hasFragment();
    return sameOrigin || bareOrigin;
}

// The reason of a failed transfer: the common ones in the user's words,
// the rest in libcurl's.
QString TransferErrorText(CURLcode result) {
    const QString kind = TransferFailureKind(result);
    return kind.isEmpty() ? QString::fromUtf8(curl_easy_strerror(result)) : kind;
}

// "404 Not Found" of "HTTP/1.1 404 Not Found"; the code alone where the
// answer gave no reason phrase (HTTP/2).
QString StatusText(const QByteArray& statusLine, long code) {
    const QList<QByteArray> parts = statusLine.trimmed().split(' ');
    return parts.size() >= 2 && parts[1] == QByteArray::number(code)
               ? QString::fromLatin1(parts.mid(1).join(' '))
               : QString::number(code);
}

QString OriginOf(const QString& address) {
    return QUrl(address)
               .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment |
                         QUrl::RemoveUserInfo)
               .toString() +
           '/';
}

}  // namespace

WebBrowser::WebBrowser(CurlMulti& multi, QObject* parent)
    : QObject(parent), multi_(multi), share_(NewBrowserShare()) {}

WebBrowser::~WebBrowser() {
    multi_.Remove(easy_.get());
    if (scriptLoad_ != 0) {
        scripts_->Abandon(scriptLoad_);
    }
}

void WebBrowser::Navigate2(const QString& address, const QString& headerText) {
    Stop();
    const std::uint64_t generation = generation_;
    requested_ = address;
    headerText_ = headerText;
    handOver_ = false;
    failure_.clear();

    const QUrl url(address);
    if (!IsPageAddress(address)) {
        PostFailure(generation, address.isEmpty()
                                    ? QStringLiteral("アドレスがありません")
                                    : QStringLiteral("読み込めるアドレスではありません"));
        return;
    }
    if (runScripts_ && scripts_ == nullptr) {
        PostFailure(generation, QStringLiteral("スクリプトを実行するプログラムがありません"));
        return;
    }
    if (runScripts_) {
        // The answer is due a little before the time-out, so that a page
        // still changing then arrives as it stands before the waiter gives up.
        scriptDeadlineMs_ = timeoutMs_ > 0 ? scriptpage::MonotonicMs() + timeoutMs_ -
                                                 std::min<std::uint32_t>(timeoutMs_ / 10, 500)
                                           : 0;
        handOver_ = !EngineSendsReferer(url, RefererOf(headerText));
        if (!handOver_) {
            LoadWithScripts(generation, address, std::nullopt);
            return;
        }
    }
    FetchWithCurl(generation);
}

void WebBrowser::FetchWithCurl(std::uint64_t generation) {
    // Encoded as a browser sends it: blanks and non-ASCII characters escaped.
    url_ = QUrl(requested_).toEncoded();
    headers_ = ParseHeaderText(headerText_);
    proxyUrl_ = proxy_.toUtf8();
    lengths_ = ContentLengthCheck();
    statusLine_.clear();

    easy_ = NewCurlEasy();
    CURL* easy = easy_.get();
    SetRequestOptions(easy, url_, headers_);
    SetConnectionOptions(easy, proxyUrl_, lowSpeed_, caFile_);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_SHARE, share_.get());
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // turns the cookie engine on
    if (timeoutMs_ > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(timeoutMs_));
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebBrowser::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WebBrowser::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);

    const bool started = multi_.Add(easy, [this, generation](CURLcode result) {
        QMetaObject::invokeMethod(
            this, [this, generation, result] { Finish(generation, result); }, Qt::QueuedConnection);
    });
    if (!started) {
        PostFailure(generation, QStringLiteral("読み込みを始められません"));
    }
}

void WebBrowser::PostFailure(std::uint64_t generation, const QString& reason) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, reason] {
            if (generation == generation_) {
                failure_ = reason;
            }
            Finish(generation, CURLE_FAILED_INIT);
        },
        Qt::QueuedConnection);
}

size_t WebBrowser::OnBody(char* data, size_t size, size_t count, void* self) {
    auto* browser = static_cast<WebBrowser*>(self);
    const size_t bytes = size * count;
    if (browser->body_.size() + qsizetype(bytes) > kMaxBodyBytes) {
        return 0;  // ends the transfer with an error
    }
    browser->body_.append(data, qsizetype(bytes));
    return bytes;
}

size_t WebBrowser::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* browser = static_cast<WebBrowser*>(self);
    const size_t bytes = size * count;
    const QByteArrayView line(data, qsizetype(bytes));
    if (line.startsWith("HTTP/")) {
        browser->statusLine_ = line.toByteArray();
    }
    // A page whose end cannot be told is a failed load, as a download is.
    return browser->lengths_.Accept(QByteArrayView(data, qsizetype(bytes))) ? bytes : 0;
}

void WebBrowser::Stop() {
    ++generation_;
    multi_.Remove(easy_.get());
    body_.clear();
    if (scriptLoad_ != 0) {
        scripts_->Abandon(std::exchange(scriptLoad_, 0));
    }
}

void WebBrowser::Finish(std::uint64_t generation, CURLcode result) {
    if (generation != generation_) {
        return;  // abandoned by a later navigation
    }
    if (result == CURLE_OK) {
        long code = 0;
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &code);
        if (code < 200 || code > 299) {
            failure_ = StatusText(statusLine_, code);
        }
        char* finalUrl = nullptr;
        char* contentType = nullptr;
        curl_easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &finalUrl);
        curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_TYPE, &contentType);
        const QString address = finalUrl ? QString::fromUtf8(finalUrl) : requested_;
        QString text = DecodePage(body_, contentType);
        body_ = QByteArray();
        if (handOver_) {
            if (text.toUtf8().size() <= kMaxHandOverBytes) {
                LoadWithScripts(generation, address, std::move(text));
            } else {
                LoadWithScripts(generation, requested_, std::nullopt);
            }
            return;
        }
        document_ = {};  // not beside the new one while that is made
        document_ = HtmlDocument::Parse(text, address);
    } else {
        if (failure_.isEmpty()) {
            failure_ = TransferErrorText(result);
        }
        body_ = QByteArray();
        document_ = HtmlDocument::ErrorPage(requested_);
    }
    emit DocumentComplete(document_.Address());
}

void WebBrowser::LoadWithScripts(std::uint64_t generation, const QString& address,
                                 std::optional<QString> html) {
    scriptpage::Request request;
    request.url = address;
    request.deadlineMs = scriptDeadlineMs_;
    for (const auto& [name, value] : HeaderPairs(headerText_)) {
        if (IsRefererLine(name)) {
            // Of a page handed over, the engine makes no request.
            request.referer = EngineSendsReferer(QUrl(requested_), value) ? value : OriginOf(value);
            continue;
        }
        request.headers.append({name, value});
    }
    request.agent = QString::fromUtf8(ParseHeaderText(headerText_).agent);
    request.html = std::move(html);
    scriptLoad_ = scripts_->Load(
        std::move(request),
        [this, generation](const scriptpage::Answer& answer) {
            FinishWithScripts(generation, answer);
        },
        proxy_);
}

void WebBrowser::FinishWithScripts(std::uint64_t generation, const scriptpage::Answer& answer) {
    if (generation != generation_) {
        return;
    }
    scriptLoad_ = 0;
    if (answer.ok) {
        QList<AnchorParts> anchors;
        anchors.reserve(answer.anchors.size());
        for (const auto& [href, innerHTML] : answer.anchors) {
            anchors.append({innerHTML, href});
        }
        document_ = HtmlDocument::FromParts(answer.url.isEmpty() ? requested_ : answer.url,
                                            answer.body, anchors);
    } else {
        failure_ = answer.error;
        document_ = HtmlDocument::ErrorPage(requested_);
    }
    emit DocumentComplete(document_.Address());
}

}  // namespace platform
