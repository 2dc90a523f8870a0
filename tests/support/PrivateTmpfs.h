#pragma once

#include <sys/mount.h>
#include <unistd.h>

#include <sched.h>
#include <QDir>
#include <QString>

// A tmpfs of `kib` KiB (read-only when told, so that not even root can write
// there; with room for only `files` files and folders, its own root among
// them, when told; or another file system of that kind, such as "ramfs",
// which keeps no user attributes) mounted on `folder` in a mount namespace
// of this test's own, so it is gone with the test process and no other
// process sees it. Needs root; Mounted() says whether it worked.
// Unsharing the mount namespace moves only the calling thread (and the threads it starts later),
// which is all a test that writes from its main thread needs.
class PrivateTmpfs {
  public:
    PrivateTmpfs(const QString& folder, int kib, bool readOnly = false, int files = 0,
                 const char* type = "tmpfs")
        : folder_(folder) {
        QDir().mkpath(folder_);
        const QByteArray path = folder_.toLocal8Bit();
        QByteArray options = "size=" + QByteArray::number(kib) + "k";
        if (files > 0) {
            options += ",nr_inodes=" + QByteArray::number(files);
        }
        mounted_ = geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                   ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount(type, path.constData(), type, readOnly ? MS_RDONLY : 0,
                           options.constData()) == 0;
    }
    ~PrivateTmpfs() {
        if (mounted_) {
            ::umount2(folder_.toLocal8Bit().constData(), MNT_DETACH);
        }
    }
    PrivateTmpfs(const PrivateTmpfs&) = delete;
    PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;

    bool Mounted() const { return mounted_; }

  private:
    QString folder_;
    bool mounted_ = false;
};
