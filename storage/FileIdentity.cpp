/*
 * Reduces stat and fstat results to one comparable value, alike for a path and a descriptor.
 */
#include "storage/FileIdentity.h"

#include <sys/stat.h>

namespace storage {

namespace {

long long Nanoseconds(const timespec& time) {
    // Widened before multiplying, so a 32-bit time_t cannot overflow: 2 s and 5 ns give
    // 2000000005.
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
    // Follows the open file even after its path is renamed or replaced.
    if (::fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    return IdentityFrom(info);
}

}  // namespace storage
