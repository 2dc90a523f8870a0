#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

#include "storage/FileHelpers.h"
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

    // Reads the file, gives the identity of the file read (nothing: it was
    // still being written) and the bytes to `change`.
    using Read = std::function<ReadResult(std::optional<FileIdentity>& identity)>;
    // The new content made of what was read, or the result to give without
    // storing anything.
    using Change = std::function<std::variant<bool, QByteArray>(ReadResult read)>;

    // A read-modify-write: stores what `change` makes of the file as `read`
    // found it (ReplaceAsRead), and starts again from a fresh read while the
    // file turns out to have changed before the rename, a bounded number of
    // times. A file that cannot be read is not rewritten. After a success
    // `written` receives the new file's identity (when it could be taken).
    // True when stored or when `change` said so.
    bool Modify(const QString& path, const Read& read, const Change& change,
                std::optional<FileIdentity>* written = nullptr) const;

  private:
    bool Failed(const QString& path, const QString& reason) const;

    Report report_;
    mutable bool reported_ = false;
};

}  // namespace storage
