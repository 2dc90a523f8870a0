#pragma once

#include <QObject>
#include <QString>
#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/net/BodyFile.h"

namespace platform {

// Writes one body at a time, as it arrives, into a new file of the part-file
// folder, through a few buffers of fixed size: the memory a transfer takes
// does not grow with its body. Full buffers are written by background
// threads, one file's writes in order, while the next buffer fills: the
// event loop's thread only copies, and the transfers of many slots reach
// the disk side by side. The file is made at the first byte (or at Finish,
// for an empty body) and the folder when it is missing.
class PartWriter {
  public:
    static constexpr std::size_t kBufferSize = 256 * 1024;
    // Buffers per body; an Append that finds them all being written waits.
    static constexpr int kBuffers = 4;

    // The body once every byte is on its way to the disk and the file is
    // closed; with the reason when it could not be written whole (then the
    // body is what was written, which goes with it when it is dropped, and
    // may be no file at all).
    using Finished = std::function<void(BodyFile body, const QString& errorText)>;

    explicit PartWriter(QString folder);

    // The address the next body comes from and its referer, recorded on its
    // file when it is made (FileOrigin.h), so that a save, which moves the
    // file, need not write them on the event loop's thread.
    void SetOrigin(QByteArray url, QByteArray referrer);
    ~PartWriter();
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;

    // False once a write failed (a full disk, a file-size limit, a folder
    // that cannot be made or written); ErrorText says why, and the partial
    // file is gone. A failure of a background write shows at the next call.
    bool Append(const char* data, std::size_t size);
    QString ErrorText() const { return errorText_; }

    // Writes what is left and hands the body to `finished`, on the thread
    // of `context`: at once when no write is under way (a small body) and
    // this is that thread, else queued there (once the background writes
    // are done). A Discard or the next body waits
    // for those; a body whose `finished` never runs (its context is gone)
    // takes its file with it.
    void Finish(QObject* context, Finished finished);

    // Drops the body in progress and its file, and any failure: the writer
    // is ready for the next body.
    void Discard();

  private:
    // A full buffer to write, or (without one) the end of the body.
    struct Queued {
        int fd;
        char* buffer = nullptr;
        std::size_t size = 0;
        qint64 offset = 0;
        QString path{};
        bool marked = false;
        QObject* context = nullptr;
        Finished finished{};
    };

    bool Open();
    // The buffer to fill next; waits while every buffer is being written.
    char* FreeBuffer();
    void Queue(Queued queued);
    void QueueFilled();
    void DrainQueue();
    // Closes the file of a finished body and hands the body over.
    void Complete(const Queued& end, int failure);
    void WaitForWrites();
    int BackgroundFailure();
    bool Fail(int number);
    void DropFile();

    QString folder_;
    int fd_ = -1;
    QString path_;
    QByteArray origin_;
    QByteArray referrer_;
    bool marked_ = false;  // the file carries origin_ and referrer_
    QString errorText_;
    // Bytes given to writes so far, that is the file offset of the buffer
    // being filled, and how much of it is filled.
    qint64 handedOut_ = 0;
    char* filling_ = nullptr;
    std::size_t filled_ = 0;

    // Shared with the background writes.
    std::array<std::unique_ptr<char[]>, kBuffers> buffers_;
    std::vector<char*> free_;
    std::deque<Queued> queued_;
    bool draining_ = false;  // a background job works through the queue
    int inFlight_ = 0;       // queued or being written
    int backgroundFailure_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace platform
