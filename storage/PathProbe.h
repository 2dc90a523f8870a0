#pragma once

#include <QByteArray>
#include <optional>

#include "storage/FileIdentity.h"

namespace storage {

// The identity of what a path names, for a file looked at again and again
// (the download history, before every link of a scan): while the file stays
// as last seen, one look at a handle on it tells so, and while there is no
// such file, one look at a handle on its folder does, unless the folder
// changed so lately that a change within the same tick of the file system's
// clock could not be told. Else the path is walked, as IdentityOf does. Like
// FileWatch it cannot tell a folder on the way renamed or replaced, so it is
// for files in the program's own folder.
class PathProbe {
  public:
    explicit PathProbe(QByteArray encodedPath);
    PathProbe(const PathProbe&) = delete;
    PathProbe& operator=(const PathProbe&) = delete;
    ~PathProbe();

    std::optional<FileIdentity> Identity();

  private:
    std::optional<FileIdentity> Walk();

    QByteArray path_;
    int folder_ = -1;  // opened at the first walk
    std::optional<FileWatch> file_;
    std::optional<FileIdentity> fileSeen_;     // while file_ is there
    std::optional<FileIdentity> emptyFolder_;  // the folder without the file, settled
};

}  // namespace storage
