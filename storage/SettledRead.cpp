#include "storage/SettledRead.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace storage {

namespace {

using std::chrono::milliseconds;

// A shortened file changed longer ago than this was not caught halfway.
constexpr milliseconds kRecent{1000};
// How long a shortened file must stand still to count as saved shorter: an
// editor held up between its writes (a busy machine) must not be taken for
// one that is done.
constexpr milliseconds kStill{200};
constexpr milliseconds kLongestWait{1000};

bool ModifiedWithin(const FileIdentity& identity, milliseconds span) {
    const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    const long long age = now.count() - identity.modifiedNs;
    const long long bound = std::chrono::nanoseconds(span).count();
    return age < bound && age > -bound;
}

// Tells when the file read changes (written, its attributes or links
// changed), so that a reader waiting for an editor to finish wakes at the
// change itself.
class FileChanges {
  public:
    explicit FileChanges(const QString& path) : path_(QFile::encodeName(path)) {
        fd_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (fd_ >= 0 && ::inotify_add_watch(fd_, path_.constData(),
                                            IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                                IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileChanges() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileChanges(const FileChanges&) = delete;
    FileChanges& operator=(const FileChanges&) = delete;

    // Waits at most `timeout` for the file to change from `read`: true when
    // it did. Where no watch could be set (the system's limit of watches),
    // it looks once the time is up.
    bool WaitForChange(milliseconds timeout, const std::optional<FileIdentity>& read) const {
        if (fd_ < 0) {
            std::this_thread::sleep_for(timeout);
            return IdentityOf(path_) != read;
        }
        pollfd watch{fd_, POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + timeout;
        int ready = 0;
        do {
            const auto left =
                std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now());
            ready = ::poll(&watch, 1, int(std::max<long long>(left.count(), 0)));
        } while (ready < 0 && errno == EINTR);
        if (ready <= 0) {
            return false;
        }
        char notices[4096];
        while (::read(fd_, notices, sizeof notices) > 0) {
        }
        return true;
    }

  private:
    QByteArray path_;
    int fd_ = -1;
};

}  // namespace

// Only a file written in place, the one read or written here before, can be
// caught halfway: one saved as a new copy renamed over it (another inode) is
// whole. It is shorter than it was when read, not than the program's own
// last write, which an editor's save of the same text without the
// program's change is.
bool SettledReader::LooksHalfWritten(const FileIdentity& identity) const {
    if (!read_) {
        return identity.size == 0 && ModifiedWithin(identity, kRecent);
    }
    const auto same = [&identity](const std::optional<FileIdentity>& other) {
        return other && identity.device == other->device && identity.inode == other->inode;
    };
    const bool shortened = identity.size < read_->size || (identity.size == 0 && read_->size != 0);
    return (same(read_) || same(written_)) && shortened && ModifiedWithin(identity, kRecent);
}

ReadResult SettledReader::Read(const QString& path, QByteArray& bytes,
                               std::optional<FileIdentity>& identity) {
    using Clock = std::chrono::steady_clock;
    const auto giveUp = Clock::now() + kLongestWait;
    std::optional<FileChanges> changes;
    for (;;) {
        const ReadResult result = ReadFileBytes(path, bytes, &identity);
        if (result != ReadResult::Read) {
            identity.reset();
            return result;
        }
        if (identity && !LooksHalfWritten(*identity)) {
            read_ = identity;
            return result;
        }
        const auto left = std::chrono::duration_cast<milliseconds>(giveUp - Clock::now());
        if (left.count() <= 0) {
            identity.reset();
            return result;
        }
        if (!changes) {
            // Read once more with the watch on, so that no change after that
            // read goes unseen.
            changes.emplace(path);
            continue;
        }
        const milliseconds wait = std::min(kStill, left);
        if (!changes->WaitForChange(wait, identity) && identity && wait == kStill) {
            read_ = identity;  // it stood still: saved shorter, not caught halfway
            return result;
        }
    }
}

}  // namespace storage
