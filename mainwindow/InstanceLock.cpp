#include "mainwindow/InstanceLock.h"

#include "storage/AppFolder.h"

namespace mainwindow {

InstanceLock::InstanceLock(const QString& appFolder)
    : appFolder_(storage::AppFolderFrom(appFolder)), lock_(appFolder_ + "pikomike.lock") {
    // The lock is held for the program's whole life, so it never goes stale
    // by age, only when its owner is no longer running.
    lock_.setStaleLockTime(0);
    refused_ = !lock_.tryLock(0) && lock_.error() == QLockFile::LockFailedError;
}

QString InstanceLock::RefusalText() const {
    return QStringLiteral("このフォルダは実行中の別のぴこみけが使っています: ") + appFolder_;
}

}  // namespace mainwindow
