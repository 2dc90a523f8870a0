#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "storage/FileIdentity.h"

namespace storage {

// Rewrites one of the program's own files and tells the user when that
// failed: a setting or a page that silently stays as it was leaves the user
// guessing. One failure is told until a rewrite succeeds again, so a scan
// that writes at every page does not repeat the same message.
class WriteFailures {
  public:
    using Report = std::function<void(const QString& path, const QString& reason)>;
    void SetReport(Report report) { report_ = std::move(report); }

    // Writes the file whole (WriteFileAtomically, synced, which fills
    // `written`); false after a failure.
    bool Rewrite(const QString& path, const QByteArray& bytes,
                 std::optional<FileIdentity>* written = nullptr) const;
    // Tells that the file could not be read, so it is not rewritten; false.
    bool Unreadable(const QString& path) const;

  private:
    bool Failed(const QString& path, const QString& reason) const;

    Report report_;
    mutable bool reported_ = false;
};

}  // namespace storage
