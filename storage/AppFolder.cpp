/*
 * Builds slash-terminated folder paths by joining strings, and clears leftover part files from a
 * folder.
 */
#include "storage/AppFolder.h"

#include <QDir>

namespace storage {

QString AppFolderFrom(const QString& folder) {
    return folder.endsWith('/') ? folder : folder + '/';
}

QString PartFolderOf(const QString& appFolder) {
    return AppFolderFrom(appFolder) + "parts/";
}

void RemoveLeftoverPartFiles(const QString& partFolder) {
    QDir folder(partFolder);
    // Without Hidden, names that begin with a dot would be skipped.
    for (const QString& name : folder.entryList({"*.part"}, QDir::Files | QDir::Hidden)) {
        folder.remove(name);
    }
}

}  // namespace storage
