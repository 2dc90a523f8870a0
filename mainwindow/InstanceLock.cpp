#include "mainwindow/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "storage/AppFolder.h"

namespace mainwindow {

InstanceLock::InstanceLock(const QString& appFolder) {
    const QString folder = storage::AppFolderFrom(appFolder);
    const QString path = PathIn(folder);
    const QByteArray encoded = QFile::encodeName(path);
    fd_ = ::open(encoded.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    int failure = fd_ < 0 ? errno : 0;
    if (fd_ < 0) {
        // A lock file that is there but may not be written still takes the
        // lock: a lock needs no write.
        fd_ = ::open(encoded.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd_ >= 0) {
        int locked = 0;
        do {
            locked = ::flock(fd_, LOCK_EX | LOCK_NB);
        } while (locked != 0 && errno == EINTR);
        if (locked == 0) {
            return;
        }
        failure = errno;
        ::close(fd_);
        fd_ = -1;
        if (failure == EWOULDBLOCK) {
            refusal_ =
                QStringLiteral("このフォルダは実行中の別のぴこみけが使っています: ") + folder;
            return;
        }
    }
    refusal_ = QStringLiteral("このフォルダをロックできませんでした: %1（%2）")
                   .arg(path, QString::fromLocal8Bit(std::strerror(failure)));
}

InstanceLock::~InstanceLock() {
    // The file stays: removed, it would let a program that has just opened
    // it lock a file that no longer guards the folder.
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

}  // namespace mainwindow
