#include "storage/FileHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storage {

namespace {

bool OpensForReading(QFile& file) {
    // QFile refuses to open a folder; the explicit check keeps that promise
    // independent of the Qt version.
    return !QFileInfo(file.fileName()).isDir() && file.open(QIODevice::ReadOnly);
}

}  // namespace

bool FileExists(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    QString trimmed = path;
    if (trimmed.endsWith('/')) {
        trimmed.chop(1);
    }
    if (trimmed.isEmpty()) {
        return false;
    }
    QFile file(trimmed);
    return OpensForReading(file);
}

void ReplaceAll(QString& text, const QString& find, const QString& replacement) {
    if (!find.isEmpty()) {
        text.replace(find, replacement, Qt::CaseSensitive);
    }
}

int WriteAll(int fd, const char* data, std::size_t size) {
    for (std::size_t written = 0; written < size;) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : ENOSPC;
        }
        written += std::size_t(n);
    }
    return 0;
}

ReadResult ReadFileBytes(const QString& path, QByteArray& bytes,
                         std::optional<FileIdentity>* identity) {
    // Only an open that says "no such file" means missing. Asking first
    // whether the file exists would race with another program renaming a new
    // copy over it, and a read-modify-write would then store a file that
    // holds nothing but its own change.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    }
    struct stat status {};
    bool read = ::fstat(fd, &status) == 0 && !S_ISDIR(status.st_mode);
    const std::optional<FileIdentity> before = identity ? IdentityOf(fd) : std::nullopt;
    // Read straight into the result; one byte more than the file's size
    // lets the first read already meet the end.
    QByteArray content(S_ISREG(status.st_mode) ? qsizetype(status.st_size) + 1 : 64 * 1024,
                       Qt::Uninitialized);
    qsizetype used = 0;
    while (read) {
        if (used == content.size()) {
            content.resize(content.size() * 2);
        }
        const ssize_t n = ::read(fd, content.data() + used, size_t(content.size() - used));
        if (n > 0) {
            used += n;
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            read = false;
        }
    }
    if (read && identity) {
        // A file written while it was read has another size or time after the read.
        const bool whole = before && before == IdentityOf(fd) && before->size == used;
        *identity = whole ? before : std::nullopt;
    }
    ::close(fd);
    if (!read) {
        return ReadResult::Failed;
    }
    content.resize(used);
    bytes = std::move(content);
    return ReadResult::Read;
}

namespace {

bool Fail(QString* error, int number) {
    if (error) {
        *error = QString::fromLocal8Bit(std::strerror(number));
    }
    return false;
}

// The permissions of the regular file at `target`, which a file that replaces
// it keeps; nothing when there is none.
std::optional<mode_t> ReplacedMode(const QByteArray& target) {
    struct stat old {};
    if (::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        return old.st_mode & 07777;
    }
    return std::nullopt;
}

// Whether a write waits until its bytes are on the disk. Downloads can be
// fetched again, and waiting for the disk once per file makes a gallery of
// small files many times slower.
enum class Durability { Synced, LeftToTheSystem };

// A new file beside a target that is renamed over it once it is complete.
// Its name is hidden and made afresh: what stands under that name (a stale
// part, a planted link) is removed, never written through. A file that is
// replaced keeps its permissions.
class Replacement {
  public:
    explicit Replacement(const QString& path) : target_(QFile::encodeName(path)) {
        const QFileInfo info(path);
        temporary_ = QFile::encodeName(info.path() + "/." + info.fileName() + ".part");
        ::unlink(temporary_.constData());
        fd_ = ::open(temporary_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                     0666);
        if (fd_ < 0) {
            failure_ = errno;
            return;
        }
        if (const auto mode = ReplacedMode(target_)) {
            ::fchmod(fd_, *mode);
        }
    }
    ~Replacement() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        if (!renamed_) {
            ::unlink(temporary_.constData());
        }
    }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    void Write(const char* data, std::size_t size) {
        if (failure_ == 0) {
            failure_ = WriteAll(fd_, data, size);
        }
    }

    // Every byte must have reached the file before the rename, which does
    // not wait for the disk; otherwise (also after a failed open or write)
    // the target stays as it was. 0 or the failure's errno.
    int Commit() {
        Seal(Durability::LeftToTheSystem, false);
        if (failure_ == 0 && ::rename(temporary_.constData(), target_.constData()) != 0) {
            failure_ = errno;
        }
        renamed_ = failure_ == 0;
        return failure_;
    }

    // As Commit, but synced, and only over the file `asRead` (nothing: no
    // file).
    RewriteResult CommitAsRead(const std::optional<FileIdentity>& asRead,
                               std::optional<FileIdentity>* written) {
        const int kept = Seal(Durability::Synced, written != nullptr);
        RewriteResult result = RewriteResult::Failed;
        if (failure_ == 0) {
            result = asRead ? ExchangeIfUnchanged(*asRead) : CreateIfMissing();
        }
        renamed_ = result == RewriteResult::Replaced;
        Release(kept, written);
        return result;
    }

    int Failure() const { return failure_; }

  private:
    // Syncs when asked and closes the new file. The rename changes the file's
    // status change time, so its identity is taken after it, through the
    // second descriptor returned when `keep` (-1 otherwise): the first one is
    // closed before, as a close can still report a failed write.
    int Seal(Durability durability, bool keep) {
        if (failure_ == 0 && durability == Durability::Synced && ::fsync(fd_) != 0) {
            failure_ = errno;
        }
        const int kept = keep && fd_ >= 0 ? ::dup(fd_) : -1;
        if (fd_ >= 0 && ::close(fd_) != 0 && failure_ == 0) {
            failure_ = errno;
        }
        fd_ = -1;
        return kept;
    }

    void Release(int kept, std::optional<FileIdentity>* written) const {
        if (kept >= 0) {
            if (renamed_) {
                *written = IdentityOf(kept);
            }
            ::close(kept);
        }
    }

    bool CannotSwap() const { return errno == EINVAL || errno == ENOSYS; }

    bool Swap() const {
        return ::renameat2(AT_FDCWD, temporary_.constData(), AT_FDCWD, target_.constData(),
                           RENAME_EXCHANGE) == 0;
    }

    // The file is swapped with the new one rather than renamed over, so that
    // what the swap replaced can still be looked at: an editor may have saved
    // it between the check and the swap.
    RewriteResult ExchangeIfUnchanged(const FileIdentity& asRead) {
        if (IdentityOf(target_) != asRead) {
            return RewriteResult::Changed;
        }
        const std::optional<FileIdentity> ours = IdentityOf(temporary_);
        if (!Swap()) {
            if (!CannotSwap()) {
                failure_ = errno;
                return RewriteResult::Failed;
            }
            // A file system that cannot swap: the check just made has to do.
            if (::rename(temporary_.constData(), target_.constData()) != 0) {
                failure_ = errno;
                return RewriteResult::Failed;
            }
            return RewriteResult::Replaced;
        }
        // The swap itself changes the status change time of what it moved.
        const std::optional<FileIdentity> replaced = IdentityOf(temporary_);
        if (replaced && replaced->device == asRead.device && replaced->inode == asRead.inode &&
            replaced->size == asRead.size && replaced->modifiedNs == asRead.modifiedNs) {
            ::unlink(temporary_.constData());
            return RewriteResult::Replaced;
        }
        PutBack(ours, replaced);
        return RewriteResult::Changed;
    }

    // Swaps back until a swap brings out the file that the swap before it
    // put in: nothing was saved between those two, so the file stands as the
    // last save left it. `put` went in with the last swap, `held` came out.
    void PutBack(std::optional<FileIdentity> put, std::optional<FileIdentity> held) const {
        constexpr int kMostSwaps = 64;
        for (int swap = 0; swap < kMostSwaps && put && Swap(); ++swap) {
            const std::optional<FileIdentity> found = IdentityOf(temporary_);
            if (!found || (found->device == put->device && found->inode == put->inode)) {
                return;
            }
            put = held;
            held = found;
        }
    }

    RewriteResult CreateIfMissing() {
        if (::renameat2(AT_FDCWD, temporary_.constData(), AT_FDCWD, target_.constData(),
                        RENAME_NOREPLACE) == 0) {
            return RewriteResult::Replaced;
        }
        if (errno == EEXIST) {
            return RewriteResult::Changed;
        }
        if (!CannotSwap()) {
            failure_ = errno;
            return RewriteResult::Failed;
        }
        struct stat status {};
        if (::lstat(target_.constData(), &status) == 0 || errno != ENOENT) {
            return RewriteResult::Changed;
        }
        if (::rename(temporary_.constData(), target_.constData()) != 0) {
            failure_ = errno;
            return RewriteResult::Failed;
        }
        return RewriteResult::Replaced;
    }

    QByteArray target_;
    QByteArray temporary_;
    int fd_ = -1;
    int failure_ = 0;
    bool renamed_ = false;
};

// The path a symbolic link chain ends in; the path itself when it is none.
QString FollowLinks(const QString& path) {
    constexpr int kMostLinks = 40;  // as the system follows them
    QFileInfo info(path);
    for (int link = 0; link < kMostLinks && info.isSymLink(); ++link) {
        info.setFile(info.symLinkTarget());
    }
    return info.filePath();
}

// Copies the file at `from` into `into`; 0 or the failure's errno.
int CopyInto(const QByteArray& from, Replacement& into) {
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return errno;
    }
    constexpr std::size_t kPiece = 256 * 1024;
    const auto buffer = std::make_unique<char[]>(kPiece);
    int failure = 0;
    while (failure == 0 && into.Failure() == 0) {
        const ssize_t n = ::read(in, buffer.get(), kPiece);
        if (n > 0) {
            into.Write(buffer.get(), std::size_t(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            failure = errno;
        }
    }
    ::close(in);
    return failure != 0 ? failure : into.Failure();
}

}  // namespace

RewriteResult ReplaceAsRead(const QString& path, const QByteArray& bytes,
                            const std::optional<FileIdentity>& asRead, QString* error,
                            std::optional<FileIdentity>* written) {
    Replacement replacement(FollowLinks(path));
    replacement.Write(bytes.constData(), std::size_t(bytes.size()));
    const RewriteResult result = replacement.CommitAsRead(asRead, written);
    if (result == RewriteResult::Failed) {
        Fail(error, replacement.Failure());
    }
    return result;
}

bool MoveFileInto(const QString& from, const QString& to, QString* error) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    // Most targets are new: one call moves the file, without a look first.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return true;
    }
    if (errno != EXDEV) {
        // A file to replace, or a file system without the flag.
        if (const auto mode = ReplacedMode(target)) {
            ::chmod(source.constData(), *mode);
        }
        if (::rename(source.constData(), target.constData()) == 0) {
            return true;
        }
        if (errno != EXDEV) {
            return Fail(error, errno);
        }
    }
    Replacement replacement(to);
    int failure = CopyInto(source, replacement);
    if (failure == 0) {
        failure = replacement.Commit();
    }
    if (failure != 0) {
        return Fail(error, failure);
    }
    ::unlink(source.constData());
    return true;
}

int RenameWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return 0;
    }
    if (errno != EINVAL) {
        return errno;
    }
    if (::link(source.constData(), target.constData()) != 0) {
        return errno;
    }
    ::unlink(source.constData());
    return 0;
}

}  // namespace storage
