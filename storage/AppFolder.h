#pragma once

#include <QString>

namespace storage {

// The program's folder as the program keeps it: always ending in "/".
QString AppFolderFrom(const QString& folder);

}  // namespace storage
