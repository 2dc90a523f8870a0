#include "storage/PathProbe.h"

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <utility>

namespace storage {

namespace {

// What the file system's clock reads now: a change from now on is stamped
// with this time or a later one.
long long FileClockNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

}  // namespace

PathProbe::PathProbe(QByteArray encodedPath) : path_(std::move(encodedPath)) {}

PathProbe::~PathProbe() {
    if (folder_ >= 0) {
        ::close(folder_);
    }
}

std::optional<FileIdentity> PathProbe::Identity() {
    if (file_) {
        if (const std::optional<FileIdentity> now = file_->Identity(); now && now == fileSeen_) {
            return now;
        }
    } else if (emptyFolder_ && IdentityOf(folder_) == emptyFolder_) {
        return std::nullopt;
    }
    return Walk();
}

std::optional<FileIdentity> PathProbe::Walk() {
    fileSeen_.reset();
    emptyFolder_.reset();
    if (folder_ < 0) {
        folder_ = ::open(FolderOf(path_).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    // The folder before the path: a file made after this look changes it.
    const long long clock = FileClockNs();
    const std::optional<FileIdentity> folder =
        folder_ >= 0 ? IdentityOf(folder_) : std::optional<FileIdentity>();
    const std::optional<FileIdentity> identity = IdentityOf(path_);
    if (!identity) {
        file_.reset();
        // Stamped before the clock's tick, the folder shows every later change.
        if (folder && folder->modifiedNs < clock && folder->changedNs < clock) {
            emptyFolder_ = folder;
        }
        return std::nullopt;
    }
    // A file written in place keeps its handle.
    std::optional<FileIdentity> watched = file_ ? file_->Identity() : std::nullopt;
    if (!watched || watched->device != identity->device || watched->inode != identity->inode) {
        file_ = FileWatch::Open(path_);
        watched = file_ ? file_->Identity() : std::nullopt;
    }
    if (watched == identity) {
        fileSeen_ = identity;
    } else {
        file_.reset();
    }
    return identity;
}

}  // namespace storage
