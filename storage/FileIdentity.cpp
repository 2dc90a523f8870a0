/*
 * Turns stat records into comparable file identities, taken by path, by descriptor or through a
 * held handle. All three routes end in IdentityFrom, so their results for the same unchanged file
 * compare equal. A failed stat yields nothing, not a zeroed identity.
 */
#include "storage/FileIdentity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace storage {

namespace {

// 2 s and 5 ns give 2000000005.
long long Nanoseconds(const timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

FileIdentity IdentityFrom(const struct stat& info) {
    return {info.st_dev, info.st_ino, info.st_size, Nanoseconds(info.st_mtim),
            Nanoseconds(info.st_ctim)};
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const QByteArray& encodedPath) {
    struct stat info {};
    if (::stat(encodedPath.constData(), &info) != 0) {
        return std::nullopt;
    }
    return IdentityFrom(info);
}

std::optional<FileIdentity> IdentityOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    return IdentityFrom(info);
}

std::optional<FileWatch> FileWatch::Open(const QByteArray& encodedPath) {
    // A link is opened as itself, and refused below.
    const int fd = ::open(encodedPath.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    // Owns the descriptor before the checks, so the early return below closes it.
    FileWatch watch(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return watch;
}

FileWatch::FileWatch(FileWatch&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

// The handle held before passes to `other`, whose destructor closes it.
FileWatch& FileWatch::operator=(FileWatch&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
}

FileWatch::~FileWatch() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<FileIdentity> FileWatch::Identity() const {
    struct stat info {};
    // The held descriptor keeps a deleted file's inode alive, so fstat still succeeds; only the
    // link count of 0 shows the deletion.
    if (::fstat(fd_, &info) != 0 || info.st_nlink == 0) {
        return std::nullopt;
    }
    return IdentityFrom(info);
}

}  // namespace storage
