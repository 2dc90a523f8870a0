#pragma once

#include <QString>
#include <cstddef>
#include <memory>

#include "platform/BodyFile.h"

namespace platform {

// Writes one body at a time, as it arrives, into a new file of the part-file
// folder, through a buffer of fixed size: the memory a transfer takes does
// not grow with its body. The file is made at the first byte (or at Finish,
// for an empty body) and the folder when it is missing.
class PartWriter {
  public:
    // libcurl hands the body over in pieces of 16 KiB; a large buffer makes
    // one write of many of them.
    static constexpr std::size_t kBufferSize = 256 * 1024;

    explicit PartWriter(QString folder);
    ~PartWriter();
    PartWriter(const PartWriter&) = delete;
    PartWriter& operator=(const PartWriter&) = delete;

    QString Folder() const { return folder_; }

    // False once a write failed (a full disk, a file-size limit, a folder
    // that cannot be made or written); ErrorText says why, and the partial
    // file is gone.
    bool Append(const char* data, std::size_t size);

    // Flushes the body and hands it over; empty (no file) when the body
    // could not be written whole.
    BodyFile Finish();

    // Drops the body in progress and its file, and any failure: the writer
    // is ready for the next body.
    void Discard();

    qint64 Written() const { return written_ + qint64(buffered_); }
    QString ErrorText() const { return errorText_; }

  private:
    bool Open();
    bool Flush();
    bool WriteOut(const char* data, std::size_t size);
    bool Fail(int number);
    void DropFile();

    QString folder_;
    std::unique_ptr<char[]> buffer_;
    std::size_t buffered_ = 0;
    int fd_ = -1;
    QString path_;
    qint64 written_ = 0;
    QString errorText_;
};

}  // namespace platform
