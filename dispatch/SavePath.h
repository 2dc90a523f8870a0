#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "platform/net/BodyFile.h"

namespace dispatch {

// The file name a download is saved under: the address's text after its last
// "/" or "\"; "index.html" when that is empty (or "." or "..", which would
// name a folder instead of a file).
QString FileNameFromAddress(const QString& address);

// The save-path template expanded: "\" is a folder separator; "%App%" the
// program's folder without its final "/", then "%Month%", "%Day%", "%Hour%",
// "%Min%" (the minute), "%Year%" at `now`, and last "%Title%", whose text is
// inserted literally with every "/" replaced, so it never names a folder, and
// "_" for an empty title, so it never leaves out the folder it names.
QString ExpandSavePathTemplate(const QString& savePathTemplate, const QString& appFolder,
                               const QString& title, const QDateTime& now);

// The outcome of one save: the path written, and the reason when it failed.
struct SaveResult {
    bool saved = false;
    QString path;
    QString error;
};

// Moves the part file of `body` to the expanded template followed by the file
// name of `address`. Missing folders are made; an existing file is replaced
// whole, and the path never holds a half-written file (see
// storage::MoveFileInto). A failed save leaves the part file to `body`, which
// removes it when it goes.
SaveResult SaveDownload(const QString& address, const platform::BodyFile& body,
                        const QString& title, const QString& savePathTemplate,
                        const QString& appFolder, const QDateTime& now);

}  // namespace dispatch
