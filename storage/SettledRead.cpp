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

bool SettledReader::LooksHalfWritten(const FileIdentity& identity) const {
    const bool shortened = identity.size < lastSize_ || (identity.size == 0 && lastSize_ != 0);
    return shortened && ModifiedWithin(identity, kRecent);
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
            lastSize_ = identity->size;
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
