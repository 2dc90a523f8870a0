#pragma once

#include <QString>
#include <QStringList>

namespace mainwindow {

// The excluded domain used when no domain file is set or it cannot be read.
inline constexpr char kBuiltInExcludedDomain[] = "a8.net";

// The excluded-domain list as start-up reads it from the file at `path`:
// comma-separated input fields (a comma or a line end ends a field, blanks in
// front of a field are skipped, a field in double quotes loses its quotes and
// may hold commas), each followed by CR LF, split at CR LF, so the list ends
// with one empty entry; an empty file gives an empty list. An empty path, a
// missing file or one that cannot be read gives the built-in entry alone.
QStringList LoadExcludedDomains(const QString& path);

}  // namespace mainwindow
