#include "platform/net/Inet.h"

#include <QMetaObject>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include "platform/core/Tick.h"
#include "platform/net/CurlMulti.h"
#include "platform/net/RequestOptions.h"

namespace platform {

namespace {

// Error numbers of failures to start a request.
constexpr int kErrorStillExecuting = 35764;
constexpr int kErrorUnsupportedOperation = 35750;
constexpr int kErrorUnsupportedAddress = 35751;
constexpr int kErrorCannotStart = 35752;

// Larger than libcurl's default, so a big body takes fewer wake-ups of the event loop.
constexpr long kReceiveBufferSize = 256 * 1024;

// libcurl sends a request again when the reused connection it went out on
// dies before any answer, and takes the next idle connection for it, which
// may die the same way: left alone it tries up to six times, and each try
// reaches the server. One re-send gets past a connection that the server
// closed just as it was reused.
constexpr int kMaxResends = 1;

// A QTimer takes an int of milliseconds; a longer limit is looked at again.
int TimerMs(qint64 ms) {
    return int(std::clamp<qint64>(ms, 1, std::numeric_limits<int>::max()));
}

bool IsHttpAddress(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == "http" || scheme == "https") && !parsed.host().isEmpty();
}

}  // namespace

InetError::InetError(int number, const QString& text)
    : std::runtime_error(text.toStdString()), number_(number) {}

Inet::Inet(CurlMulti& multi, int index, const QString& partFolder, QObject* parent)
    : QObject(parent), multi_(multi), index_(index), easy_(NewCurlEasy()), writer_(partFolder) {
    silence_.setSingleShot(true);
    silence_.setTimerType(Qt::PreciseTimer);
    connect(&silence_, &QTimer::timeout, this, &Inet::CheckSilence);
}

Inet::~Inet() {
    // Waits for the multi handle's thread: nothing there touches this
    // transfer afterwards. A transfer that is over is no longer there.
    if (executing_) {
        OnMultiThread([this] { multi_.Remove(easy_.get()); }, true);
    }
    LeaveGate();
}

bool Inet::SharesThreadWithMulti() const {
    return multi_.thread() == thread();
}

void Inet::OnMultiThread(const std::function<void()>& work, bool wait) {
    if (SharesThreadWithMulti()) {
        work();
    } else if (wait) {
        multi_.PostAndWait(work);
    } else {
        multi_.Post(work);
    }
}

void Inet::NewGeneration() {
    const std::lock_guard lock(statesMutex_);
    ++generation_;
    pendingStates_.clear();
}

void Inet::Execute(const QString& url, const QString& operation, const QByteArray& inputData,
                   const QString& headerText) {
    if (executing_) {
        throw InetError(kErrorStillExecuting, "Still executing last request");
    }
    if (operation.compare("GET", Qt::CaseInsensitive) != 0 || !inputData.isEmpty()) {
        throw InetError(kErrorUnsupportedOperation, "Only GET without data is supported");
    }
    if (!IsHttpAddress(url)) {
        throw InetError(kErrorUnsupportedAddress, "Not an http or https address: " + url);
    }

    NewGeneration();
    header_.clear();
    writer_.Discard();
    body_ = BodyFile();
    chunks_.reset();
    connectionOpened_ = false;
    responseStarted_ = false;
    refused_ = CURLE_OK;
    refusalText_.clear();
    lengths_ = ContentLengthCheck();
    lastRedirectCount_ = -1;
    resends_ = 0;
    resendRefused_ = false;
    received_ = 0;
    announced_ = -1;
    errorBuffer_[0] = '\0';

    url_ = url.toUtf8();
    proxyUrl_ = accessType_ == kNamedProxy ? proxy_.toUtf8() : QByteArray();
    executing_ = true;
    if (!gate_) {
        StartRequest(headerText, false);
        return;
    }
    gateHost_ = QUrl(url).host().toLower();
    const std::uint64_t generation = CurrentGeneration();
    const bool admitted = gate_->Enter(gateHost_, this, [this, headerText, generation] {
        // Let in by another transfer's end, maybe inside its handler: the
        // place is this one's from now on, the request starts from the loop.
        holdsGatePlace_ = true;
        QMetaObject::invokeMethod(
            this,
            [this, headerText, generation] {
                if (generation == CurrentGeneration()) {
                    StartRequest(headerText, true);
                }
            },
            Qt::QueuedConnection);
    });
    holdsGatePlace_ = admitted;
    if (admitted) {
        StartRequest(headerText, false);
    }
}

void Inet::StartRequest(const QString& headerText, bool admittedLater) {
    const auto done = [this](CURLcode result) { Finish(result); };
    if (SharesThreadWithMulti()) {
        SetUpHandle(headerText);
        if (!multi_.Add(easy_.get(), done)) {
            if (admittedLater) {
                Fail(CURLE_FAILED_INIT);
                return;
            }
            executing_ = false;
            LeaveGate();
            throw InetError(kErrorCannotStart, "The request could not be started");
        }
    } else {
        // From here on the handle is the other thread's, which also sets it
        // up: the set-up is a fair part of a small file's cost.
        OnMultiThread(
            [this, headerText, done] {
                SetUpHandle(headerText);
                if (!multi_.Add(easy_.get(), done)) {
                    done(CURLE_FAILED_INIT);
                }
            },
            false);
    }
    if (requestTimeout_ > 0) {
        heardTick_ = GetTickCount();
        silence_.start(TimerMs(qint64(requestTimeout_) * 1000));
    }
}

void Inet::LeaveGate() {
    if (gateHost_.isEmpty()) {
        return;
    }
    if (holdsGatePlace_) {
        gate_->Leave(gateHost_);
    } else {
        gate_->Withdraw(this);
    }
    gateHost_.clear();
    holdsGatePlace_ = false;
}

void Inet::SetUpHandle(const QString& headerText) {
    headers_ = ParseHeaderText(headerText);
    writer_.SetOrigin(url_, headers_.referer);
    CURL* easy = easy_.get();
    curl_easy_reset(easy);
    SetRequestOptions(easy, url_, headers_);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
    SetConnectionOptions(easy, proxyUrl_, lowSpeed_, caFile_);
    curl_easy_setopt(easy, CURLOPT_SHARE, SlotShare());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Inet::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Inet::OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &Inet::OnSocketOption);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Inet::OnRequestReady);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
}

void Inet::Cancel() {
    if (executing_) {
        // The body's writer is this thread's again once the other thread let go.
        OnMultiThread([this] { multi_.Remove(easy_.get()); }, true);
    }
    silence_.stop();
    executing_ = false;
    writer_.Discard();
    NewGeneration();
    LeaveGate();
}

BodyFile Inet::TakeBody() {
    chunks_.reset();
    return std::exchange(body_, BodyFile());
}

QByteArray Inet::GetChunk(int size) {
    if (!body_.Exists() || size <= 0) {
        return {};
    }
    if (!chunks_) {
        chunks_ = std::make_unique<QFile>(body_.Path());
        if (!chunks_->open(QIODevice::ReadOnly)) {
            return {};
        }
    }
    return chunks_->read(size);
}

size_t Inet::OnBody(char* data, size_t size, size_t count, void* self) {
    auto* inet = static_cast<Inet*>(self);
    const qsizetype bytes = qsizetype(size * count);
    // Refusing the bytes makes libcurl end the transfer with a write error.
    if (inet->received_ + bytes > inet->maxBodySize_) {
        inet->refused_ = CURLE_FILESIZE_EXCEEDED;
        inet->refusalText_ =
            QStringLiteral("The body is larger than the limit of %1 bytes").arg(inet->maxBodySize_);
        return 0;
    }
    if (!inet->writer_.Append(data, size_t(bytes))) {
        inet->refused_ = CURLE_WRITE_ERROR;
        inet->refusalText_ = inet->writer_.ErrorText();
        return 0;
    }
    inet->received_ += bytes;
    inet->heardTick_ = GetTickCount();
    return size * count;
}

size_t Inet::OnHeader(char* data, size_t size, size_t count, void* self) {
    auto* inet = static_cast<Inet*>(self);
    const QByteArrayView line(data, qsizetype(size * count));
    // Each response (a redirect, a proxy's answer to CONNECT) starts a new
    // block; only the last one is kept.
    if (line.startsWith("HTTP/")) {
        inet->header_.clear();
        if (!inet->responseStarted_) {
            inet->responseStarted_ = true;
            inet->Report(6);
            inet->Report(7);
        }
    }
    inet->header_.append(line);
    // Refusing the line makes libcurl end the transfer.
    if (!inet->lengths_.Accept(line)) {
        inet->refused_ = CURLE_WEIRD_SERVER_REPLY;
        inet->refusalText_ = QStringLiteral("Content-Length disagrees or is no number: ") +
                             QString::fromLatin1(line.toByteArray().trimmed());
        return 0;
    }
    inet->announced_ = inet->lengths_.Length().value_or(-1);
    return size * count;
}

int Inet::OnSocketOption(void* self, curl_socket_t, curlsocktype purpose) {
    auto* inet = static_cast<Inet*>(self);
    if (purpose == CURLSOCKTYPE_IPCXN && !inet->connectionOpened_) {
        inet->connectionOpened_ = true;
        inet->Report(1);
        inet->Report(2);
        inet->Report(3);
    }
    return CURL_SOCKOPT_OK;
}

int Inet::OnRequestReady(void* self, char*, char*, int, int) {
    auto* inet = static_cast<Inet*>(self);
    // A followed redirect is a new request and raises the redirect count; a
    // request with the count of the one before is that one sent again.
    long redirects = 0;
    curl_easy_getinfo(inet->easy_.get(), CURLINFO_REDIRECT_COUNT, &redirects);
    if (redirects == inet->lastRedirectCount_ && ++inet->resends_ > kMaxResends) {
        inet->resendRefused_ = true;
        return CURL_PREREQFUNC_ABORT;
    }
    inet->lastRedirectCount_ = redirects;
    // A kept-alive connection needs no name look-up and no connect, but it
    // still reports connecting and connected: the engine times a transfer and
    // resets its byte count from "connecting" on.
    if (!inet->connectionOpened_) {
        inet->Report(3);
    }
    inet->Report(4);
    inet->Report(5);
    return CURL_PREREQFUNC_OK;
}

void Inet::CheckSilence() {
    const qint64 limitMs = qint64(requestTimeout_) * 1000;
    const qint64 silentMs = TickDiff(GetTickCount(), heardTick_);
    if (silentMs <= limitMs) {
        silence_.start(TimerMs(limitMs - silentMs + 1));
        return;
    }
    OnMultiThread([this] { multi_.Remove(easy_.get()); }, true);
    // An end that the other thread reported meanwhile is dropped.
    NewGeneration();
    std::snprintf(errorBuffer_, sizeof errorBuffer_, "No data received for more than %d s",
                  requestTimeout_);
    Fail(CURLE_OPERATION_TIMEDOUT);
}

void Inet::Finish(CURLcode result) {
    const std::uint64_t generation = CurrentGeneration();
    if (result == CURLE_OK) {
        // The last bytes go to the disk here, on the receiving thread, so
        // that this object's thread (which runs the program's logic) does
        // not write small bodies itself. Until the body is handed over the
        // transfer is still executing, and a Cancel drops it.
        writer_.Finish(this, [this, generation](BodyFile body, const QString& errorText) {
            if (generation == CurrentGeneration()) {
                BodyWritten(std::move(body), errorText);
            }
        });
        return;
    }
    const auto fail = [this, generation, result] {
        if (generation == CurrentGeneration()) {
            silence_.stop();
            Fail(result);
        }
    };
    if (SharesThreadWithMulti()) {
        fail();
    } else {
        QMetaObject::invokeMethod(this, fail, Qt::QueuedConnection);
    }
}

void Inet::BodyWritten(BodyFile body, const QString& errorText) {
    silence_.stop();
    if (!errorText.isEmpty()) {
        refused_ = CURLE_WRITE_ERROR;
        refusalText_ = errorText;
        Fail(CURLE_WRITE_ERROR);
        return;
    }
    executing_ = false;
    LeaveGate();
    body_ = std::move(body);
    Report(8);
    Report(12);
}

void Inet::Fail(CURLcode result) {
    executing_ = false;
    LeaveGate();
    if (refused_ != CURLE_OK) {
        responseCode_ = int(refused_);
        responseInfo_ = refusalText_;
    } else if (result == CURLE_SSL_CACERT_BADFILE && !caFile_.isEmpty()) {
        // libcurl only says that the TLS set-up refused.
        responseCode_ = int(result);
        responseInfo_ =
            QStringLiteral("Cannot read certificates from ") + QString::fromLocal8Bit(caFile_);
    } else if (resendRefused_) {
        // libcurl's own code for a request it gave up sending again.
        responseCode_ = int(CURLE_SEND_ERROR);
        responseInfo_ = QStringLiteral("Connection died, sent once more before giving up");
    } else {
        responseCode_ = int(result);
        // libcurl quotes a proxy address it cannot parse, credentials and all.
        responseInfo_ = WithoutProxyCredentials(
            QString::fromUtf8(errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(result)),
            QString::fromUtf8(proxyUrl_));
    }
    writer_.Discard();
    Report(11);
}

std::uint64_t Inet::CurrentGeneration() {
    const std::lock_guard lock(statesMutex_);
    return generation_;
}

void Inet::Report(int state) {
    // Called inside libcurl (or right after it), maybe on the multi handle's
    // thread: record now, deliver later on this object's own.
    std::uint64_t generation = 0;
    bool idle = false;
    {
        const std::lock_guard lock(statesMutex_);
        idle = pendingStates_.empty() && !delivering_;
        pendingStates_.push_back(state);
        generation = generation_;
    }
    if (idle) {
        ScheduleDelivery(generation);
    }
}

void Inet::ScheduleDelivery(std::uint64_t generation) {
    QMetaObject::invokeMethod(
        this, [this, generation] { DeliverStates(generation); }, Qt::QueuedConnection);
}

void Inet::DeliverStates(std::uint64_t generation) {
    std::unique_lock lock(statesMutex_);
    if (generation != generation_ || delivering_) {
        return;
    }
    // One state at a time and in order, also when a handler runs events in
    // which further states of this transfer arrive: those wait their turn.
    delivering_ = true;
    while (!pendingStates_.empty() && generation == generation_) {
        const int state = pendingStates_.front();
        pendingStates_.pop_front();
        lock.unlock();
        emit StateChanged(index_, state);
        lock.lock();
    }
    delivering_ = false;
    const bool more = !pendingStates_.empty();
    const std::uint64_t current = generation_;
    lock.unlock();
    if (more) {
        ScheduleDelivery(current);  // states of a request started by a handler
    }
}

}  // namespace platform
