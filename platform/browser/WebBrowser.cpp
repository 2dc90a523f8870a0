#include "platform/browser/WebBrowser.h"

#include <QMetaObject>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "platform/browser/PageAddress.h"
#include "platform/browser/ScriptPages.h"
#include "platform/html/PageCharset.h"
#include "platform/net/TransferFailure.h"

namespace platform {

namespace {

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
        // The first colon splits the line, so a value that is itself an address keeps its own
        // colons. A line without a colon, or with nothing before it, is dropped.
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
    // For a page on host a, the referer a/y passes as the same origin and b/ as a bare origin,
    // while b/y is neither.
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

// Only scheme, host and port remain of a web address, so the result passes EngineSendsReferer as a
// bare origin for any page.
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
    fetch_.reset();
    if (scriptLoad_ != 0) {
        scripts_->Abandon(scriptLoad_);
    }
}

void WebBrowser::Navigate2(const QString& address, const QString& headerText,
                           std::shared_ptr<PageFetch> ahead) {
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
    FetchWithCurl(generation, runScripts_ ? nullptr : std::move(ahead));
}

PageRequest WebBrowser::RequestFor(const QString& address, const QString& headerText) const {
    return {address, headerText, proxy_, lowSpeed_, caFile_, timeoutMs_};
}

std::shared_ptr<PageFetch> WebBrowser::FetchAhead(const QString& address, const QString& headerText,
                                                  BodyBudget* budget) {
    return std::make_shared<PageFetch>(multi_, share_.get(), RequestFor(address, headerText),
                                       budget);
}

void WebBrowser::FetchWithCurl(std::uint64_t generation, std::shared_ptr<PageFetch> ahead) {
    PageRequest request = RequestFor(requested_, headerText_);
    if (ahead && ahead->Request() == request && !ahead->OverBudget()) {
        fetch_ = std::move(ahead);
    } else {
        fetch_ = std::make_shared<PageFetch>(multi_, share_.get(), std::move(request));
    }
    if (fetch_->HasEnded()) {
        QMetaObject::invokeMethod(
            this, [this, generation] { Finish(generation); }, Qt::QueuedConnection);
        return;
    }
    // Queued: a handler of the document may start the next navigation, which
    // lets this fetch go.
    connect(
        fetch_.get(), &PageFetch::Ended, this, [this, generation] { Finish(generation); },
        Qt::QueuedConnection);
}

void WebBrowser::PostFailure(std::uint64_t generation, const QString& reason) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, reason] {
            if (generation == generation_) {
                failure_ = reason;
                ShowErrorPage();
            }
        },
        Qt::QueuedConnection);
}

void WebBrowser::Stop() {
    ++generation_;
    fetch_.reset();
    if (scriptLoad_ != 0) {
        scripts_->Abandon(std::exchange(scriptLoad_, 0));
    }
}

void WebBrowser::Finish(std::uint64_t generation) {
    if (generation != generation_) {
        return;  // abandoned by a later navigation
    }
    PageFetch& fetch = *fetch_;
    if (fetch.Result() != CURLE_OK) {
        failure_ = fetch.CouldNotStart() ? QStringLiteral("読み込みを始められません")
                                         : TransferErrorText(fetch.Result());
        ShowErrorPage();
        return;
    }
    const long code = fetch.ResponseCode();
    if (code < 200 || code > 299) {
        failure_ = StatusText(fetch.StatusLine(), code);
    }
    const QString address = fetch.FinalAddress();
    QString text = DecodePage(fetch.TakeBody(), fetch.ContentType());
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
    emit DocumentComplete(document_.Address());
}

void WebBrowser::ShowErrorPage() {
    document_ = HtmlDocument::ErrorPage(requested_);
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
