#pragma once

#include <QString>
#include <QStringList>

namespace dispatch {

// Whether a file saved at `path` would take the place of one of the
// program's own files in `ownFiles` (one ending in "/" stands for its folder
// and everything under it). Both sides are compared as the file system
// resolves them, from the working folder and through the links of their
// folders (and, for an own file, through its own link), and by file identity
// where both exist, so that no other spelling of an own file gets past.
bool IsOwnFile(const QString& path, const QStringList& ownFiles);

}  // namespace dispatch
