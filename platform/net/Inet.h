#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/net/BodyFile.h"
#include "platform/net/ContentLength.h"
#include "platform/net/CurlHandles.h"
#include "platform/net/HostGate.h"
#include "platform/net/PartWriter.h"
#include "platform/net/RequestOptions.h"

namespace platform {

class CurlMulti;

// An operation of the transfer component that could not be carried out.
class InetError : public std::runtime_error {
  public:
    InetError(int number, const QString& text);
    int Number() const { return number_; }

  private:
    int number_;
};

// One HTTP transfer slot on a multi handle, which may run on another thread
// (CurlThreads): libcurl's callbacks then run there, and everything else,
// the states included, on this object's thread. Execute starts a GET and
// returns at once; progress arrives as StateChanged(index, state), always from
// the event loop and never while libcurl is running:
//   1, 2 resolving, resolved;  3 connecting;  4 connected;
//   5, 6 sending, sent;  7, 8 receiving, received;
//   11 error (ResponseCode and ResponseInfo say which);
//   12 completed (GetHeader, and Body or GetChunk, hand over the response).
// A transfer on a kept-alive connection skips 1 and 2. The body goes to a
// part file in `partFolder` as it arrives.
class Inet : public QObject {
    Q_OBJECT

  public:
    enum AccessTypes { kDefaultAccess = 0, kNamedProxy = 2 };
    static constexpr qint64 kDefaultMaxBodySize = qint64(64) * 1024 * 1024 * 1024;

    Inet(CurlMulti& multi, int index, const QString& partFolder, QObject* parent = nullptr);
    ~Inet() override;

    int Index() const { return index_; }

    // 2: through Proxy ("http://host:port"); 0: the environment's proxy
    // settings, or none.
    void SetAccessType(int accessType) { accessType_ = accessType; }
    int AccessType() const { return accessType_; }
    void SetProxy(const QString& proxy) { proxy_ = proxy; }
    QString Proxy() const { return proxy_; }
    // Seconds of silence: a transfer that receives no body byte for longer
    // (counted from Execute until the first one) ends in state 11 with
    // CURLE_OPERATION_TIMEDOUT; 0 means no limit. A body that keeps coming is
    // never cut off, however long it takes: a server that trickles bytes for
    // ever is ended by the body size limit.
    void SetRequestTimeout(int seconds) { requestTimeout_ = seconds; }
    int RequestTimeout() const { return requestTimeout_; }
    // A transfer that stays below the limit's rate for its seconds (a server
    // that trickles, so that it is never silent for long) ends in state 11
    // with CURLE_OPERATION_TIMEDOUT, as a silent one does. None by default.
    void SetLowSpeedLimit(const LowSpeedLimit& limit) { lowSpeed_ = limit; }
    LowSpeedLimit LowSpeed() const { return lowSpeed_; }
    // A PEM file of certificate authorities trusted beside the system's;
    // empty (the default): the system's alone.
    void SetExtraCaFile(const QString& path) { caFile_ = path.toLocal8Bit(); }
    // Bytes a body may have at most; a longer one ends the transfer in state
    // 11 with CURLE_FILESIZE_EXCEEDED, so one server cannot fill the disk.
    // A body that cannot be written (a full disk) ends it with
    // CURLE_WRITE_ERROR, and Content-Length fields that disagree or are no
    // number with CURLE_WEIRD_SERVER_REPLY. Either way its part file is
    // removed.
    void SetMaxBodySize(qint64 bytes) { maxBodySize_ = bytes; }
    qint64 MaxBodySize() const { return maxBodySize_; }
    // The gate that holds the transfers of one host to its limit, shared with
    // the other slots; none: no limit. A transfer that waits at the gate is
    // executing but silent, and its time-out starts once it is let in.
    void SetHostGate(HostGate* gate) { gate_ = gate; }

    // Starts `operation` ("GET") on an http or https address with the extra
    // header lines of `headerText` (CR LF separated). The agent named on its
    // "USER_AGENT:" line is also the User-Agent the server sees. Throws
    // InetError when the request cannot be started.
    void Execute(const QString& url, const QString& operation, const QByteArray& inputData,
                 const QString& headerText);

    bool StillExecuting() const { return executing_; }

    // Stops the transfer and drops its unfinished body; no event of it
    // arrives afterwards. A completed body stays. Idle: nothing.
    void Cancel();

    // The completed body, whole, in its part file (state 12).
    const BodyFile& Body() const { return body_; }
    // Hands the completed body over: the component keeps no share of its
    // file, which then goes when the taker lets go of it.
    BodyFile TakeBody();
    // The next at most `size` bytes of the completed body; empty once all
    // are read, or once it was taken.
    QByteArray GetChunk(int size);
    // Body bytes that the current transfer has received so far: a watcher
    // tells a silent transfer from a slow one by whether this grows.
    qint64 BodyBytesReceived() const { return received_; }
    // The body size the current response's Content-Length announces, so a
    // watcher can tell how far the body has come; -1 while none is known.
    qint64 AnnouncedBodySize() const { return announced_; }

    // The final response's header block as received, status line first.
    QString GetHeader() const { return QString::fromLatin1(header_); }

    int ResponseCode() const { return responseCode_; }
    // Never holds the user name or password of the proxy.
    QString ResponseInfo() const { return responseInfo_; }

  signals:
    void StateChanged(int index, int state);

  private:
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static int OnSocketOption(void* self, curl_socket_t socket, curlsocktype purpose);
    static int OnRequestReady(void* self, char* primaryIp, char* localIp, int primaryPort,
                              int localPort);
    // Sets the handle up for the request in url_ and proxyUrl_, on the
    // multi handle's thread.
    void SetUpHandle(const QString& headerText);
    // Hands the request to the multi handle; `admittedLater` when it waited
    // at the host gate, so a failure to start can no longer be thrown.
    void StartRequest(const QString& headerText, bool admittedLater);
    // Gives up the place at the host gate, or the place in its line.
    void LeaveGate();
    void Report(int state);
    void ScheduleDelivery(std::uint64_t generation);
    // The transfer ended in libcurl, on the multi handle's thread: a whole
    // body is finished there and handed over to BodyWritten on this
    // object's thread, a failure goes to Fail there.
    void Finish(CURLcode result);
    void BodyWritten(BodyFile body, const QString& errorText);
    void Fail(CURLcode result);
    bool SharesThreadWithMulti() const;
    // Runs `work` on the multi handle's thread: at once when that is this
    // one, else queued there, waiting for it when `wait`.
    void OnMultiThread(const std::function<void()>& work, bool wait);
    void NewGeneration();
    std::uint64_t CurrentGeneration();
    void CheckSilence();
    void DeliverStates(std::uint64_t generation);

    CurlMulti& multi_;
    int index_;
    int accessType_ = kDefaultAccess;
    QString proxy_;
    int requestTimeout_ = 0;
    LowSpeedLimit lowSpeed_;
    QByteArray caFile_;
    qint64 maxBodySize_ = kDefaultMaxBodySize;
    HostGate* gate_ = nullptr;
    // The host at whose gate this transfer holds a place, or waits in line.
    QString gateHost_;
    bool holdsGatePlace_ = false;

    CurlEasy easy_;
    RequestHeaders headers_;
    QByteArray url_;
    QByteArray proxyUrl_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};

    bool executing_ = false;
    bool connectionOpened_ = false;
    bool responseStarted_ = false;
    // Why the response was refused (its lengths disagree, the body is too
    // large or was not written), and the text that says so.
    CURLcode refused_ = CURLE_OK;
    QString refusalText_;
    ContentLengthCheck lengths_;
    // Requests made for this transfer: the redirect count of the last one,
    // how many were sent again after a reused connection died, and whether
    // one more such re-send was refused.
    long lastRedirectCount_ = -1;
    int resends_ = 0;
    bool resendRefused_ = false;
    // The silence time-out: the tick of the last body byte (or of Execute)
    // and a timer that looks at it when the limit may have passed.
    std::atomic<std::uint32_t> heardTick_{0};
    QTimer silence_;
    std::atomic<qint64> received_{0};
    std::atomic<qint64> announced_{-1};
    QByteArray header_;
    PartWriter writer_;
    BodyFile body_;
    std::unique_ptr<QFile> chunks_;  // GetChunk's reader of body_
    int responseCode_ = 0;
    QString responseInfo_;

    // States recorded inside libcurl, delivered by one queued call; a new
    // Execute or a Cancel bumps the generation and so drops what is pending.
    // The multi handle may run on another thread: these are shared with it.
    std::mutex statesMutex_;
    std::uint64_t generation_ = 0;
    std::deque<int> pendingStates_;
    bool delivering_ = false;
};

}  // namespace platform
