#pragma once

#include <QByteArray>
#include <optional>

namespace storage {

// What tells one state of a file from another without reading it: the file
// (device and inode, new after a rename over it), its size and its last
// modification and status change, to the nanosecond. A copy read while the
// identity stays the same is still the file's content.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedNs = 0;
    long long changedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of what `encodedPath` (in the file system's encoding, see
// QFile::encodeName) names now, a link followed; nothing when there is no
// such file or it cannot be looked at.
std::optional<FileIdentity> IdentityOf(const QByteArray& encodedPath);

// The identity of an open file.
std::optional<FileIdentity> IdentityOf(int fd);

// A handle on the regular file a path named when it was opened, which tells
// with one look at the handle, without walking the path again, the file's
// identity from then on: none once the file is no longer under any name
// (deleted, or replaced by a rename over it), and a changed one once it was
// written or lost one of several names. It cannot tell a folder on the way
// renamed or replaced, so it is for files in the program's own folder.
class FileWatch {
  public:
    // None for a path that is a symbolic link, or names no regular file.
    static std::optional<FileWatch> Open(const QByteArray& encodedPath);
    FileWatch(FileWatch&& other) noexcept;
    FileWatch& operator=(FileWatch&& other) noexcept;
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    ~FileWatch();

    std::optional<FileIdentity> Identity() const;

  private:
    explicit FileWatch(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace storage
