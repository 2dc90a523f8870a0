#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <optional>

#include "storage/FileIdentity.h"

namespace storage {

// True when a file of that path can be opened for reading. An empty path, a
// folder, a missing file or one without read access give false. One trailing
// "/" is dropped first.
bool FileExists(const QString& path);

// Replaces, in place, every occurrence of `find` (exact, left to right, without
// overlap) by `replacement`. An empty `find` changes nothing.
void ReplaceAll(QString& text, const QString& find, const QString& replacement);

// Writes all `size` bytes to `fd`, again after an interrupted or partial
// write: 0, or the errno of the write that failed (ENOSPC for one that
// wrote nothing).
int WriteAll(int fd, const char* data, std::size_t size);

enum class ReadResult { Read, Missing, Failed };

// Reads a whole file. Missing: opening it said there is no file of that name;
// Failed: any other error (a folder, no access, an I/O error). After a read,
// `identity`, when given, receives the identity of the file read, or nothing
// when the file changed while it was read.
ReadResult ReadFileBytes(const QString& path, QByteArray& bytes,
                         std::optional<FileIdentity>* identity = nullptr);

enum class RewriteResult { Replaced, Changed, Failed };

// Rewrites one of the program's own files with content made from a read of
// it: `asRead` is the identity the read found (nothing: there was no file).
// The new file is written beside it and renamed over it only once every byte
// reached the disk (a full disk or a file-size limit keeps the old file, and
// a failed write leaves no temporary file), and it keeps the old file's
// permissions. It replaces only the file that was read: Changed, with the
// file as it stands, when it is another by the rename (saved again by an
// editor, changed in place, created meanwhile).
// What the rename replaced is looked at once more after it, as it may have
// been saved in the moment between, and then put back. A symbolic link is
// followed: the file it names is replaced, beside itself, and the link stays.
// On failure `error`, when given, receives the reason; after a success
// `written`, when given, receives the new file's identity as the rename left
// it (nothing when it could not be taken).
RewriteResult ReplaceAsRead(const QString& path, const QByteArray& bytes,
                            const std::optional<FileIdentity>& asRead, QString* error = nullptr,
                            std::optional<FileIdentity>* written = nullptr);

// Moves the file `from` to the path `to`, replacing a file there whole (it
// keeps its permissions): a rename on one file system, otherwise a copy into
// a temporary file beside `to` that is renamed over it, after which `from` is
// removed. `to` never holds a half-written file. On failure `error`, when
// given, receives the reason, and `from` is left where it was.
bool MoveFileInto(const QString& from, const QString& to, QString* error = nullptr);

// Renames `from` to `to` only while no file of that name exists, also one
// that appears at the same moment: 0, EEXIST when a file is there, EXDEV when
// the two are on different file systems, or another errno. A file system
// without such a rename gets a hard link, which never replaces either.
int RenameWithoutReplacing(const QString& from, const QString& to);

}  // namespace storage
