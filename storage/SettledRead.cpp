#include "storage/SettledRead.h"

#include <chrono>
#include <thread>

namespace storage {

namespace {

using std::chrono::milliseconds;

// A shortened file changed longer ago than this was not caught halfway.
constexpr milliseconds kRecent{1000};
constexpr milliseconds kPause{5};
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
    std::optional<FileIdentity> before;
    auto stillSince = Clock::now();
    for (;;) {
        const ReadResult result = ReadFileBytes(path, bytes, &identity);
        if (result != ReadResult::Read) {
            identity.reset();
            return result;
        }
        const auto now = Clock::now();
        if (identity != before) {
            stillSince = now;
        }
        if (identity && (!LooksHalfWritten(*identity) || now - stillSince >= kStill)) {
            read_ = identity;
            return result;
        }
        if (now >= giveUp) {
            identity.reset();
            return result;
        }
        before = identity;
        std::this_thread::sleep_for(kPause);
    }
}

}  // namespace storage
