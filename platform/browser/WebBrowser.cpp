#include "platform/browser/WebBrowser.h"

#include <QMetaObject>
#include <QUrl>

#include "platform/html/PageCharset.h"
#include "platform/net/CurlMulti.h"

namespace platform {

namespace {

constexpr qsizetype kMaxBodyBytes = 32 * 1024 * 1024;

bool IsWebAddress(const QUrl& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

}  // namespace

WebBrowser::WebBrowser(CurlMulti& multi, QObject* parent)
    : QObject(parent), multi_(multi), cookies_(NewCookieShare()) {}

WebBrowser::~WebBrowser() {
    multi_.Remove(easy_.get());
}

void WebBrowser::Navigate2(const QString& address, const QString& headerText) {
    const std::uint64_t generation = ++generation_;
    multi_.Remove(easy_.get());
    requested_ = address;
    body_.clear();
    const auto fail = [this, generation] {
        QMetaObject::invokeMethod(
            this, [this, generation] { Finish(generation, false); }, Qt::QueuedConnection);
    };

    const QUrl url(address);
    if (!IsWebAddress(url)) {
        fail();
        return;
    }
    // Encoded as a browser sends it: blanks and non-ASCII characters escaped.
    url_ = url.toEncoded();

    headers_ = ParseHeaderText(headerText);

    easy_ = NewCurlEasy();
    CURL* easy = easy_.get();
    SetRequestOptions(easy, url_, headers_);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_SHARE, cookies_.get());
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // turns the cookie engine on
    if (timeoutMs_ > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(timeoutMs_));
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebBrowser::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);

    const bool started = multi_.Add(easy, [this, generation](CURLcode result) {
        QMetaObject::invokeMethod(
            this, [this, generation, loaded = result == CURLE_OK] { Finish(generation, loaded); },
            Qt::QueuedConnection);
    });
    if (!started) {
        fail();
    }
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

void WebBrowser::Stop() {
    ++generation_;
    multi_.Remove(easy_.get());
    body_.clear();
}

void WebBrowser::Finish(std::uint64_t generation, bool loaded) {
    if (generation != generation_) {
        return;  // abandoned by a later navigation
    }
    if (loaded) {
        char* finalUrl = nullptr;
        char* contentType = nullptr;
        curl_easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &finalUrl);
        curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_TYPE, &contentType);
        document_ = HtmlDocument::Parse(DecodePage(body_, contentType),
                                        finalUrl ? QString::fromUtf8(finalUrl) : requested_);
    } else {
        document_ = HtmlDocument::ErrorPage(requested_);
    }
    body_ = QByteArray();
    emit DocumentComplete(document_.Address());
}

}  // namespace platform
