#include "platform/net/PartWriter.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include "platform/net/FileOrigin.h"

namespace platform {

namespace {

// Names unique within the process; the folder holds no other program's
// files, and what a killed run left there is removed at the next start.
std::atomic<unsigned long long> partNumber{0};

// The threads that write full buffers, each file's in turn.
class WriterPool : public QThreadPool {
  public:
    WriterPool() {
        setMaxThreadCount(std::clamp(QThread::idealThreadCount(), 1, 8));
        setStackSize(256 * 1024);
    }
};

std::atomic<QThreadPool*> writers{nullptr};

// A child of fork() inherits the pool's list of threads but not the
// threads, so a job given to it would never run: the child makes a pool of
// its own and leaves the inherited one alone.
void ForgetWritersInChild() {
    writers.store(nullptr);
}

QThreadPool& Writers() {
    if (QThreadPool* pool = writers.load(std::memory_order_acquire)) {
        return *pool;
    }
    static std::once_flag forgetInChild;
    std::call_once(forgetInChild,
                   [] { ::pthread_atfork(nullptr, nullptr, &ForgetWritersInChild); });
    // Transfer threads may get here at once: one pool wins, the others go
    // before they ever started a thread.
    auto made = std::make_unique<WriterPool>();
    QThreadPool* expected = nullptr;
    if (writers.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel)) {
        return *made.release();
    }
    return *expected;
}

// Runs `finished` on the thread of `context`: at once when that is this one.
void HandOver(QObject* context, const PartWriter::Finished& finished, const BodyFile& body,
              const QString& errorText) {
    if (QThread::currentThread() == context->thread()) {
        finished(body, errorText);
        return;
    }
    QMetaObject::invokeMethod(
        context, [finished, body, errorText] { finished(body, errorText); }, Qt::QueuedConnection);
}

QString WriteErrorText(const QString& path, int number) {
    return QStringLiteral("Cannot write the body to %1: %2")
        .arg(path, QString::fromLocal8Bit(std::strerror(number)));
}

// 0, or the errno of the failed write.
int WriteAt(int fd, const char* data, std::size_t size, qint64 offset) {
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, off_t(offset) + off_t(done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += std::size_t(n);
    }
    return 0;
}

}  // namespace

PartWriter::PartWriter(QString folder) : folder_(std::move(folder)) {
    if (!folder_.endsWith('/')) {
        folder_ += '/';
    }
}

PartWriter::~PartWriter() {
    DropFile();
}

void PartWriter::SetOrigin(QByteArray url, QByteArray referrer) {
    origin_ = std::move(url);
    referrer_ = std::move(referrer);
}

bool PartWriter::Open() {
    // The last body's writes and its failure, if any, are done with first.
    WaitForWrites();
    // The folder is made when the first file finds it missing, so a body
    // costs no look at the folder.
    for (bool madeFolder = false;;) {
        path_ = folder_ + QString::number(++partNumber) + ".part";
        fd_ = ::open(QFile::encodeName(path_).constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            marked_ = !origin_.isEmpty() && WriteOrigin(fd_, origin_, referrer_) == 0;
            return true;
        }
        const int number = errno;
        if (number == ENOENT && !madeFolder) {
            madeFolder = true;
            if (QDir().mkpath(folder_)) {
                continue;
            }
        }
        if (number != EEXIST) {
            path_.clear();
            return Fail(number);
        }
    }
}

bool PartWriter::Append(const char* data, std::size_t size) {
    if (!errorText_.isEmpty()) {
        return false;
    }
    if (fd_ < 0 && !Open()) {
        return false;
    }
    if (const int failure = BackgroundFailure()) {
        return Fail(failure);
    }
    while (size > 0) {
        if (!filling_) {
            filling_ = FreeBuffer();
        }
        const std::size_t piece = std::min(size, kBufferSize - filled_);
        std::memcpy(filling_ + filled_, data, piece);
        filled_ += piece;
        data += piece;
        size -= piece;
        if (filled_ == kBufferSize) {
            QueueFilled();
        }
    }
    return true;
}

char* PartWriter::FreeBuffer() {
    std::unique_lock lock(mutex_);
    if (free_.empty()) {
        for (auto& buffer : buffers_) {
            if (!buffer) {
                buffer = std::make_unique<char[]>(kBufferSize);
                return buffer.get();
            }
        }
        changed_.wait(lock, [this] { return !free_.empty(); });
    }
    char* buffer = free_.back();
    free_.pop_back();
    return buffer;
}

void PartWriter::Queue(Queued queued) {
    bool start = false;
    {
        const std::lock_guard lock(mutex_);
        queued_.push_back(std::move(queued));
        ++inFlight_;
        start = !draining_;
        draining_ = true;
    }
    // With every writer thread busy (or none to be had), this thread writes.
    if (start && !Writers().tryStart([this] { DrainQueue(); })) {
        DrainQueue();
    }
}

void PartWriter::QueueFilled() {
    Queue({.fd = fd_, .buffer = filling_, .size = filled_, .offset = handedOut_});
    handedOut_ += qint64(filled_);
    filling_ = nullptr;
    filled_ = 0;
}

void PartWriter::DrainQueue() {
    // One write of a file at a time: writes to one file wait for each other
    // in the kernel anyway.
    std::unique_lock lock(mutex_);
    while (!queued_.empty()) {
        Queued next = std::move(queued_.front());
        queued_.pop_front();
        if (!next.buffer) {
            const int failure = std::exchange(backgroundFailure_, 0);
            lock.unlock();
            Complete(next, failure);
            lock.lock();
        } else {
            lock.unlock();
            const int failure = WriteAt(next.fd, next.buffer, next.size, next.offset);
            lock.lock();
            if (failure != 0 && backgroundFailure_ == 0) {
                backgroundFailure_ = failure;
            }
            free_.push_back(next.buffer);
        }
        --inFlight_;
        changed_.notify_all();
    }
    draining_ = false;
}

void PartWriter::Complete(const Queued& end, int failure) {
    if (::close(end.fd) != 0 && failure == 0) {
        failure = errno;
    }
    // A body that could not be written whole is removed here, before its
    // failure is told: whoever hears of it finds no part file left.
    if (failure != 0) {
        ::unlink(QFile::encodeName(end.path).constData());
        HandOver(end.context, end.finished, {}, WriteErrorText(end.path, failure));
        return;
    }
    HandOver(end.context, end.finished, BodyFile(end.path, end.offset, end.marked), {});
}

void PartWriter::WaitForWrites() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return inFlight_ == 0; });
}

int PartWriter::BackgroundFailure() {
    const std::lock_guard lock(mutex_);
    return backgroundFailure_;
}

bool PartWriter::Fail(int number) {
    errorText_ = WriteErrorText(path_.isEmpty() ? folder_ : path_, number);
    DropFile();
    return false;
}

void PartWriter::Finish(QObject* context, Finished finished) {
    if (errorText_.isEmpty() && fd_ < 0) {
        Open();
    }
    if (!errorText_.isEmpty()) {
        HandOver(context, finished, {}, errorText_);
        return;
    }
    bool writing = false;
    int failure = 0;
    {
        const std::lock_guard lock(mutex_);
        writing = inFlight_ > 0;
        if (!writing) {
            failure = std::exchange(backgroundFailure_, 0);
        }
    }
    // A body that fits the buffers is written here; a large one's last
    // piece goes after the others.
    if (writing && filled_ > 0) {
        QueueFilled();
    } else if (filled_ > 0 && failure == 0) {
        failure = WriteAt(fd_, filling_, filled_, handedOut_);
        handedOut_ += qint64(filled_);
    }
    filled_ = 0;
    if (filling_) {
        const std::lock_guard lock(mutex_);
        free_.push_back(std::exchange(filling_, nullptr));
    }
    // The file is the finished body's from here on.
    Queued end{.fd = fd_,
               .offset = handedOut_,
               .path = path_,
               .marked = marked_,
               .context = context,
               .finished = std::move(finished)};
    fd_ = -1;
    path_.clear();
    handedOut_ = 0;
    if (!writing) {
        Complete(end, failure);
        return;
    }
    Queue(std::move(end));
}

void PartWriter::Discard() {
    DropFile();
    errorText_.clear();
    const std::lock_guard lock(mutex_);
    backgroundFailure_ = 0;
}

void PartWriter::DropFile() {
    // The background writes use the descriptor and the buffers.
    WaitForWrites();
    if (filling_) {
        const std::lock_guard lock(mutex_);
        free_.push_back(filling_);
    }
    filling_ = nullptr;
    filled_ = 0;
    handedOut_ = 0;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!path_.isEmpty()) {
        ::unlink(QFile::encodeName(path_).constData());
        path_.clear();
    }
}

}  // namespace platform
