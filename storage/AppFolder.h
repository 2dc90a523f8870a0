#pragma once

#include <QString>

namespace storage {

// The program's folder as the program keeps it: always ending in "/".
QString AppFolderFrom(const QString& folder);

// Where bodies are written while they arrive, before they are moved to their
// save path: "parts/" in the program's folder, so that the move is a rename
// on one file system in the usual case.
QString PartFolderOf(const QString& appFolder);

// Removes the part files ("*.part") in `partFolder`: while the program holds
// its folder's lock, any there were left by a run that was killed.
void RemoveLeftoverPartFiles(const QString& partFolder);

}  // namespace storage
