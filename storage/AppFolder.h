#pragma once

#include <QString>

namespace storage {

// The program's folder as the program keeps it: always ending in "/".
QString AppFolderFrom(const QString& folder);

// Where bodies are written while they arrive, before they are moved to their
// save path: "parts/" in the program's folder, so that the move is a rename
// on one file system in the usual case.
QString PartFolderOf(const QString& appFolder);

// Readies `partFolder` at start, while the program holds its folder's lock:
// removes the part files a killed run left there, that is the files of the
// names the program gives them ("<number>.part"), in a folder of this user's,
// never followed through a link. A link in the folder's place is removed
// (what it points to is neither emptied nor written to), so the part files
// go into a real folder, made at the first body.
void PreparePartFolder(const QString& partFolder);

}  // namespace storage
