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

}  // namespace storage
