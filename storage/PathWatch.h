#pragma once

#include <QByteArray>

namespace storage {

// Tells whether what a path names may have changed, without a walk of the
// path each time: a file looked at for every link of a page would otherwise
// cost a look up of its path per link. Two kernel watches report every
// change as it is made, before the call that makes it returns: one on the
// folder (the name created, removed or renamed over, and the folder itself
// moved or removed) and one on the file the name holds (written, its
// attributes or links changed, through any of its names). A name that is a
// symbolic link, and a path whose watches cannot be set (the system's limit
// of watches), count as changed at every call. Not seen: a folder above the
// one holding the name renamed or replaced.
class PathWatch {
  public:
    explicit PathWatch(QByteArray encodedPath);
    ~PathWatch();
    PathWatch(const PathWatch&) = delete;
    PathWatch& operator=(const PathWatch&) = delete;

    // True at the first call and whenever something may have changed since
    // the call before; the caller then looks at the path itself.
    bool MayHaveChanged();

  private:
    bool Drain();
    void Watch();

    QByteArray path_;
    QByteArray folder_;
    QByteArray name_;
    int fd_ = -1;
    int folderWatch_ = -1;
    int fileWatch_ = -1;
    bool watching_ = false;  // the watches are set and cover the path
};

}  // namespace storage
