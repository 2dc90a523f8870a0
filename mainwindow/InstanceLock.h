#pragma once

#include <QString>

namespace mainwindow {

// One program folder is one running program's: two programs rewriting the
// same settings and page list would undo each other's changes. The folder is
// held by a kernel lock (flock) on the file "pikomike.lock" in it, which
// ends with the process however it ends, so what the file holds (nothing,
// or what another program or a killed run left) never counts.
class InstanceLock {
  public:
    explicit InstanceLock(const QString& appFolder);
    // The lock file of the folder `appFolder`, which ends in "/".
    static QString PathIn(const QString& appFolder) { return appFolder + "pikomike.lock"; }
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when another running program holds the folder, or when no lock
    // can be taken there (no lock file can be made, the file system keeps no
    // locks): a run that cannot keep others out does not start.
    bool Refused() const { return !refusal_.isEmpty(); }
    // What the refused program tells the user.
    QString RefusalText() const { return refusal_; }

  private:
    int fd_ = -1;
    QString refusal_;
};

}  // namespace mainwindow
