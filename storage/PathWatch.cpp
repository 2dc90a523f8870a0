/*
 * Answers from inotify events whether a path may have changed. MayHaveChanged first lets Drain
 * empty the event queue, then has Watch set the watches anew if anything was seen or they do not
 * cover the path. Both share watching_ and the two watch descriptors, by which Drain tells current
 * events from stale ones.
 */
#include "storage/PathWatch.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storage {

namespace {

constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr std::uint32_t kFileEvents =
    IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_DONT_FOLLOW;

}  // namespace

PathWatch::PathWatch(QByteArray encodedPath) : path_(std::move(encodedPath)) {
    const qsizetype slash = path_.lastIndexOf('/');
    // "/a/b" gives folder "/a" and name "b", "/b" gives "/" and "b", and a plain "b" gives "." and
    // "b".
    folder_ = slash > 0 ? path_.left(slash) : slash == 0 ? QByteArray("/") : QByteArray(".");
    name_ = path_.mid(slash + 1);
    fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
}

PathWatch::~PathWatch() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool PathWatch::MayHaveChanged() {
    if (fd_ < 0 || name_.isEmpty()) {
        return true;
    }
    // Drain stands first because it may clear watching_, and because the queue must be emptied
    // even when the watches are already known to be unset.
    const bool changed = Drain() || !watching_;
    if (changed) {
        Watch();
    }
    return changed;
}

bool PathWatch::Drain() {
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got < 0 && errno != EAGAIN) {
                watching_ = false;
            }
            return changed;
        }
        for (const char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Events vary in length: the name's bytes, counted by len, follow the fixed part.
            at += sizeof(inotify_event) + event->len;
            const bool current = event->wd == folderWatch_ || event->wd == fileWatch_;
            // Tested before `current`, as an overflow notice belongs to no watch. Events were
            // lost, so the watches are set anew.
            if (event->mask & IN_Q_OVERFLOW) {
                changed = true;
                watching_ = false;
            } else if (!current) {
                continue;  // a watch let go of before (its IN_IGNORED)
            } else if (event->mask & IN_IGNORED) {
                changed = true;
                watching_ = false;
            } else if (event->wd == fileWatch_) {
                changed = true;
            } else if (event->len == 0 || std::strcmp(event->name, name_.constData()) == 0) {
                // The folder itself, or the name in it.
                changed = true;
                if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                    watching_ = false;
                }
            }
        }
    }
}

void PathWatch::Watch() {
    watching_ = false;
    // For a folder already watched the kernel returns the same descriptor, so repeated calls do
    // not pile up watches.
    folderWatch_ = ::inotify_add_watch(fd_, folder_.constData(), kFolderEvents);
    if (folderWatch_ < 0) {
        return;
    }
    // Set before the look below: a file put there in between is told by the
    // folder's watch.
    struct stat status {};
    int fileWatch = -1;
    if (::lstat(path_.constData(), &status) == 0) {
        if (S_ISLNK(status.st_mode)) {
            return;  // what it leads to may change anywhere
        }
        fileWatch = ::inotify_add_watch(fd_, path_.constData(), kFileEvents);
        // ENOENT means the file vanished after lstat. The folder's watch reports its return, so
        // going on without a file watch is enough.
        if (fileWatch < 0 && errno != ENOENT) {
            return;
        }
    } else if (errno != ENOENT) {
        return;
    }
    // The name now holds another file or none. The old watch would otherwise go on reporting a
    // file the path no longer names.
    if (fileWatch_ >= 0 && fileWatch_ != fileWatch) {
        ::inotify_rm_watch(fd_, fileWatch_);
    }
    fileWatch_ = fileWatch;
    watching_ = true;
}

}  // namespace storage
