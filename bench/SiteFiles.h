#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The files a benchmark's web server serves, written in chunks so that no
// file has to fit in memory, and the check of a folder that should hold
// copies of them.
namespace bench {

struct FileSet {
    int count;
    qint64 kib;
    bool zeros = false;  // a sparse file of zeros (truncated to size), not random bytes
};

struct SiteFiles {
    QString folder;       // where the served files lie
    QStringList names{};  // in page order
    qint64 bytes = 0;
};

// Writes the files of every set into `folder`, each name starting with
// `prefix`; the larger sets are spread evenly among the others in the order
// of the names, then reads each random file through once, so that every
// tool finds them as a server's files that were read before. Exits the
// process when a file cannot be written.
SiteFiles WriteSiteFiles(const QString& folder, const QString& prefix, const QList<FileSet>& sets);

// Writes an HTML page that links every name, relative to the page, under
// `linkFolder` ("files/" or "../files/"). Exits the process when it cannot.
void WriteLinkPage(const QString& path, const QString& linkFolder, const QStringList& names);

// What is missing, corrupt or left over in `folder` against `site`, as a
// note; empty when every file is there with the same bytes and nothing else
// is. Files are compared chunk by chunk with the served ones.
QString CheckCopies(const QString& folder, const SiteFiles& site);

QString Describe(const QList<FileSet>& sets);

}  // namespace bench
