#pragma once

#include <QLockFile>
#include <QString>

namespace mainwindow {

// One program folder is one running program's: two programs rewriting the
// same settings and page list would undo each other's changes. The lock is
// a file in the folder holding the owner's process id; a lock left behind by
// a program that was killed is taken over, since its process is gone.
class InstanceLock {
  public:
    explicit InstanceLock(const QString& appFolder);
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when another running program holds the folder. A folder where no
    // lock can be made (read-only) is not refused: nothing can be written
    // there to collide, and the failed writes say so themselves.
    bool Refused() const { return refused_; }
    // What the refused program tells the user.
    QString RefusalText() const;

  private:
    QString appFolder_;
    QLockFile lock_;
    bool refused_ = false;
};

}  // namespace mainwindow
