#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "storage/FileHelpers.h"
#include "storage/FileIdentity.h"

namespace storage {

// Reads one of the program's own files whole, also while an editor saves it
// in place (empties it, then writes it anew). A read that the file changed
// under, or that finds the same file empty or shorter than the read before
// while its modification time is recent, may have caught a save halfway:
// the reader waits for the file's next change (inotify) and reads again,
// until a read looks whole or the file stood still for a fifth of a second
// (a file saved shorter), for at most a second.
class SettledReader {
  public:
    // As ReadFileBytes. After a read, `identity` is the identity of the file
    // read, or nothing when it was still being written when the waiting ended.
    ReadResult Read(const QString& path, QByteArray& bytes, std::optional<FileIdentity>& identity);

    // The program itself wrote the file, as it now stands.
    void Wrote(const FileIdentity& identity) { written_ = identity; }

  private:
    bool LooksHalfWritten(const FileIdentity& identity) const;

    std::optional<FileIdentity> read_;     // of the read before
    std::optional<FileIdentity> written_;  // of the program's last write
};

}  // namespace storage
