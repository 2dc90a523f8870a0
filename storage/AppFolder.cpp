#include "storage/AppFolder.h"

namespace storage {

QString AppFolderFrom(const QString& folder) {
    return folder.endsWith('/') ? folder : folder + '/';
}

}  // namespace storage
