/*
 * Writes a body piece by piece into a numbered part file and hands the finished file over as a
 * BodyFile. Append opens the file at the first piece and gathers small pieces in buffer_; Finish
 * flushes, closes and gives the path away. A failure deletes the file and leaves errorText_ set,
 * which makes Append and Finish refuse until Discard clears it.
 */
#include "platform/PartWriter.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// Names unique within the process; the folder holds no other program's
// files, and what a killed run left there is removed at the next start.
std::atomic<unsigned long long> partNumber{0};

}  // namespace

PartWriter::PartWriter(QString folder) : folder_(std::move(folder)) {
    if (!folder_.endsWith('/')) {
        folder_ += '/';
    }
}

PartWriter::~PartWriter() {
    DropFile();
}

bool PartWriter::Open() {
    // The folder is made when the first file finds it missing, so a body
    // costs no look at the folder.
    for (bool madeFolder = false;;) {
        path_ = folder_ + QString::number(++partNumber) + ".part";
        fd_ = ::open(QFile::encodeName(path_).constData(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            return true;
        }
        const int number = errno;
        // The folder is made at most once per Open, so a lasting ENOENT ends in Fail, not in an
        // endless loop.
        if (number == ENOENT && !madeFolder) {
            madeFolder = true;
            if (QDir().mkpath(folder_)) {
                continue;
            }
        }
        // O_EXCL turns an existing name into EEXIST, and the loop then tries the next number.
        // Other errors clear path_ first, so the message names the folder and nothing is unlinked.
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
    if (!buffer_) {
        buffer_ = std::make_unique<char[]>(kBufferSize);
    }
    // Buffered bytes go out before a large piece is written directly, which keeps the body in
    // order.
    if (buffered_ + size > kBufferSize && !Flush()) {
        return false;
    }
    // A piece as large as the buffer goes straight to the file.
    if (size >= kBufferSize) {
        return WriteOut(data, size);
    }
    std::memcpy(buffer_.get() + buffered_, data, size);
    buffered_ += size;
    return true;
}

bool PartWriter::Flush() {
    const std::size_t size = buffered_;
    buffered_ = 0;
    return WriteOut(buffer_.get(), size);
}

bool PartWriter::WriteOut(const char* data, std::size_t size) {
    for (std::size_t done = 0; done < size;) {
        // write may take less than asked: if 600 of 1000 bytes go out, the next round offers the
        // other 400.
        const ssize_t n = ::write(fd_, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(errno);
        }
        done += std::size_t(n);
        written_ += n;
    }
    return true;
}

bool PartWriter::Fail(int number) {
    // The text is built before DropFile, which clears path_.
    errorText_ =
        QStringLiteral("Cannot write the body to %1: %2")
            .arg(path_.isEmpty() ? folder_ : path_, QString::fromLocal8Bit(std::strerror(number)));
    DropFile();
    return false;
}

BodyFile PartWriter::Finish() {
    // A body without any piece still gets an empty file.
    if (errorText_.isEmpty() && fd_ < 0) {
        Open();
    }
    if (errorText_.isEmpty() && buffered_ > 0) {
        Flush();
    }
    if (errorText_.isEmpty() && ::close(fd_) != 0) {
        // Cleared before Fail so that DropFile does not close the descriptor a second time.
        fd_ = -1;
        Fail(errno);
    }
    fd_ = -1;
    if (!errorText_.isEmpty()) {
        return {};
    }
    BodyFile body(path_, written_);
    // With path_ empty, a later DropFile, the destructor's too, does not unlink the file handed
    // over.
    path_.clear();
    written_ = 0;
    return body;
}

void PartWriter::Discard() {
    DropFile();
    errorText_.clear();
}

void PartWriter::DropFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!path_.isEmpty()) {
        ::unlink(QFile::encodeName(path_).constData());
        path_.clear();
    }
    written_ = 0;
    buffered_ = 0;
}

}  // namespace platform
