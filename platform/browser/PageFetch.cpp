#include "platform/browser/PageFetch.h"

#include <QMetaObject>
#include <QUrl>
#include <utility>

#include "platform/net/CurlMulti.h"

namespace platform {

PageFetch::PageFetch(CurlMulti& multi, CURLSH* share, PageRequest request, BodyBudget* budget)
    : multi_(multi), request_(std::move(request)), budget_(budget), easy_(NewCurlEasy()) {
    // Encoded as a browser sends it: blanks and non-ASCII characters escaped.
    url_ = QUrl(request_.address).toEncoded();
    headers_ = ParseHeaderText(request_.headerText);
    proxyUrl_ = request_.proxy.toUtf8();

    CURL* easy = easy_.get();
    SetRequestOptions(easy, url_, headers_);
    SetConnectionOptions(easy, proxyUrl_, request_.lowSpeed, request_.caFile);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // turns the cookie engine on
    // Pages fetched ahead start together: over TLS, each would open a
    // connection of its own (a handshake on this thread apiece) before the
    // first could tell that HTTP/2 carries them all on one. Plain HTTP stays
    // HTTP/1.1, where waiting would only hold them back.
    if (url_.startsWith("https:")) {
        curl_easy_setopt(easy, CURLOPT_PIPEWAIT, 1L);
    }
    if (request_.timeoutMs > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(request_.timeoutMs));
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &PageFetch::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &PageFetch::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);

    if (!multi_.Add(easy, [this](CURLcode result) {
            // From the event loop: a handler may start or end other fetches.
            QMetaObject::invokeMethod(
                this, [this, result] { Finish(result); }, Qt::QueuedConnection);
        })) {
        couldNotStart_ = true;
        QMetaObject::invokeMethod(
            this, [this] { Finish(CURLE_FAILED_INIT); }, Qt::QueuedConnection);
    }
}

PageFetch::~PageFetch() {
    multi_.Remove(easy_.get());
    Release();
}

size_t PageFetch::OnBody(char* data, size_t size, size_t count, void* self) {
    auto* fetch = static_cast<PageFetch*>(self);
    const qsizetype bytes = qsizetype(size * count);
    if (fetch->body_.size() + bytes > kMaxBodyBytes) {
        return 0;  // ends the transfer with an error
    }
    if (BodyBudget* budget = fetch->budget_) {
        if (budget->held + bytes > budget->cap) {
            fetch->overBudget_ = true;
            return 0;
        }
        budget->held += bytes;
    }
    fetch->body_.append(data, bytes);
    return size * count;
}

size_t PageFetch::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* fetch = static_cast<PageFetch*>(self);
    const size_t bytes = size * count;
    const QByteArrayView line(data, qsizetype(bytes));
    if (line.startsWith("HTTP/")) {
        fetch->statusLine_ = line.toByteArray();
    }
    // A page whose end cannot be told is a failed load, as a download is.
    return fetch->lengths_.Accept(line) ? bytes : 0;
}

void PageFetch::Finish(CURLcode result) {
    result_ = result;
    if (result == CURLE_OK) {
        char* finalUrl = nullptr;
        char* contentType = nullptr;
        curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &responseCode_);
        curl_easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &finalUrl);
        curl_easy_getinfo(easy_.get(), CURLINFO_CONTENT_TYPE, &contentType);
        finalAddress_ = finalUrl ? QString::fromUtf8(finalUrl) : request_.address;
        contentType_ = contentType;
    } else {
        Release();
        body_ = QByteArray();
    }
    ended_ = true;
    emit Ended();
}

QByteArray PageFetch::TakeBody() {
    Release();
    return std::exchange(body_, QByteArray());
}

void PageFetch::Release() {
    if (budget_) {
        budget_->held -= body_.size();
        budget_ = nullptr;
    }
}

}  // namespace platform
