#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>

#include "platform/net/ContentLength.h"
#include "platform/net/CurlHandles.h"
#include "platform/net/RequestOptions.h"

namespace platform {

class CurlMulti;

// What a page request is made of: two requests alike fetch the same page.
struct PageRequest {
    QString address;
    QString headerText;
    QString proxy;
    LowSpeedLimit lowSpeed;
    QByteArray caFile;
    std::uint32_t timeoutMs = 0;  // 0: no limit

    bool operator==(const PageRequest& other) const {
        return address == other.address && headerText == other.headerText && proxy == other.proxy &&
               lowSpeed.bytesPerSecond == other.lowSpeed.bytesPerSecond &&
               lowSpeed.seconds == other.lowSpeed.seconds && caFile == other.caFile &&
               timeoutMs == other.timeoutMs;
    }
};

// Bytes that the bodies of several fetches may hold together; a fetch whose
// body would take more fails, and says so (OverBudget).
struct BodyBudget {
    qsizetype cap = 0;
    qsizetype held = 0;
};

// One GET of a page into memory, as the page loader sends it: each CR LF
// separated line of the header text as it stands (its agent also the
// User-Agent), the cookies and TLS sessions of `share`, and the request's
// proxy, slowest rate, extra authorities and time-out. It starts at once;
// Ended follows from the event loop, never while libcurl runs. Everything
// happens on the thread of `multi`; `share` outlives the fetch.
class PageFetch : public QObject {
    Q_OBJECT

  public:
    static constexpr qsizetype kMaxBodyBytes = 32 * 1024 * 1024;

    PageFetch(CurlMulti& multi, CURLSH* share, PageRequest request, BodyBudget* budget = nullptr);
    ~PageFetch() override;
    PageFetch(const PageFetch&) = delete;
    PageFetch& operator=(const PageFetch&) = delete;

    const PageRequest& Request() const { return request_; }
    bool HasEnded() const { return ended_; }
    // Once ended: libcurl's result (CURLE_FAILED_INIT: it could not start),
    // and of an answer its status code, status line, final address and
    // content type.
    CURLcode Result() const { return result_; }
    bool CouldNotStart() const { return couldNotStart_; }
    bool OverBudget() const { return overBudget_; }
    long ResponseCode() const { return responseCode_; }
    const QByteArray& StatusLine() const { return statusLine_; }
    const QString& FinalAddress() const { return finalAddress_; }
    const QByteArray& ContentType() const { return contentType_; }
    // Hands the body over; the fetch holds none afterwards.
    QByteArray TakeBody();

  signals:
    void Ended();

  private:
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    void Finish(CURLcode result);
    void Release();

    CurlMulti& multi_;
    PageRequest request_;
    BodyBudget* budget_;
    CurlEasy easy_;
    RequestHeaders headers_;
    QByteArray url_;
    QByteArray proxyUrl_;
    ContentLengthCheck lengths_;
    QByteArray body_;
    bool ended_ = false;
    bool couldNotStart_ = false;
    bool overBudget_ = false;
    CURLcode result_ = CURLE_OK;
    long responseCode_ = 0;
    // The status line of the last answer, redirects included.
    QByteArray statusLine_;
    QString finalAddress_;
    QByteArray contentType_;
};

}  // namespace platform
