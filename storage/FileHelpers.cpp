#include "storage/FileHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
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

ReadResult ReadFileBytes(const QString& path, QByteArray& bytes) {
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
    ::close(fd);
    if (!read) {
        return ReadResult::Failed;
    }
    content.resize(used);
    bytes = std::move(content);
    return ReadResult::Read;
}

// The temporary file is a hidden name beside the target, made afresh: what
// stands under that name (a stale part, a planted link) is removed, never
// written through. Every byte must have reached the file (and, when synced,
// the disk) before the rename; otherwise the old file stays as it was.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error,
                         Durability durability) {
    const QFileInfo target(path);
    const QByteArray targetName = QFile::encodeName(path);
    const QByteArray temporary =
        QFile::encodeName(target.path() + "/." + target.fileName() + ".part");
    const auto fail = [&](int number) {
        if (error) {
            *error = QString::fromLocal8Bit(std::strerror(number));
        }
        return false;
    };
    ::unlink(temporary.constData());
    const int fd =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return fail(errno);
    }
    int failure = 0;
    // A file that is replaced keeps its permissions.
    struct stat old {};
    if (::stat(targetName.constData(), &old) == 0 && S_ISREG(old.st_mode)) {
        ::fchmod(fd, old.st_mode & 07777);
    }
    for (qsizetype written = 0; written < bytes.size() && failure == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno != EINTR) {
            failure = errno;
        } else if (n > 0) {
            written += n;
        }
    }
    if (failure == 0 && durability == Durability::Synced && ::fsync(fd) != 0) {
        failure = errno;
    }
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure == 0 && ::rename(temporary.constData(), targetName.constData()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        ::unlink(temporary.constData());
        return fail(failure);
    }
    return true;
}

}  // namespace storage
