#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "storage/FileHelpers.h"
#include "storage/FileIdentity.h"

namespace storage {

// Reads one of the program's own files whole, also while an editor saves it
// in place (empties it, then writes it anew). A read that the file changed
// under, or that finds it empty or shorter than the read before while its
// modification time is recent, may have caught a save halfway: the reader
// waits a few milliseconds and reads again, until a read looks whole or the
// file stood still for a fifth of a second (a file saved shorter), for at
// most a second.
class SettledReader {
  public:
    // As ReadFileBytes. After a read, `identity` is the identity of the file
    // read, or nothing when it was still being written when the waiting ended.
    ReadResult Read(const QString& path, QByteArray& bytes, std::optional<FileIdentity>& identity);

  private:
    bool LooksHalfWritten(const FileIdentity& identity) const;

    long long lastSize_ = -1;  // of the read before; not known yet
};

}  // namespace storage
