#include "storage/FileHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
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
    QFile file(path);
    if (!file.exists()) {
        return ReadResult::Missing;
    }
    if (!OpensForReading(file)) {
        return ReadResult::Failed;
    }
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError ? ReadResult::Read : ReadResult::Failed;
}

namespace {

bool WriteThroughSaveFile(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    const auto fail = [&] {
        if (error) {
            *error = file.errorString();
        }
        return false;
    };
    if (!file.open(QIODevice::WriteOnly)) {
        return fail();
    }
    if (file.write(bytes) != bytes.size()) {
        fail();
        file.cancelWriting();
        return false;
    }
    return file.commit() || fail();
}

// The temporary file is a hidden name beside the target, made afresh: what
// stands under that name (a stale part, a planted link) is removed, never
// written through.
bool WriteThroughRename(const QString& path, const QByteArray& bytes, QString* error) {
    const QFileInfo target(path);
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
    for (qsizetype written = 0; written < bytes.size() && failure == 0;) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno != EINTR) {
            failure = errno;
        } else if (n > 0) {
            written += n;
        }
    }
    if (::close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure == 0 && ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        ::unlink(temporary.constData());
        return fail(failure);
    }
    return true;
}

}  // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error,
                         Durability durability) {
    return durability == Durability::Synced ? WriteThroughSaveFile(path, bytes, error)
                                            : WriteThroughRename(path, bytes, error);
}

}  // namespace storage
