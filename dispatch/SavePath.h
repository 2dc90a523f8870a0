#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

#include "dispatch/OwnFiles.h"
#include "platform/net/BodyFile.h"

namespace dispatch {

// The file name a download is saved under: the address's text after its last
// "/" or "\"; "index.html" when that is empty (or "." or "..", which would
// name a folder instead of a file).
QString FileNameFromAddress(const QString& address);

// The time a save-path template's date and time fields are filled with.
using Clock = std::function<QDateTime()>;

// The save-path template expanded: "\" is a folder separator; "%App%" the
// program's folder without its final "/", then "%Month%", "%Day%", "%Hour%",
// "%Min%" (the minute), "%Year%" at the time `now` tells, and last "%Title%",
// whose text is inserted literally with every "/" replaced, so it never names
// a folder, and "_" for an empty title, so it never leaves out the folder it
// names. `now` is asked once, and only by a template with such a field: the
// local time costs a look at the system's time zone.
QString ExpandSavePathTemplate(const QString& savePathTemplate, const QString& appFolder,
                               const QString& title, const Clock& now);

// Where a download of `address` is saved: the expanded template followed
// by the address's file name.
QString SavePathOf(const QString& address, const QString& title, const QString& savePathTemplate,
                   const QString& appFolder, const Clock& now);

// The files saved where the file system keeps no user attributes (or
// refused them), by path, with the address each came from.
using UnmarkedSaves = QHash<QString, QString>;

// The outcome of one save: the path written (or meant), and the reason when
// it failed.
struct SaveResult {
    bool saved = false;
    bool ownFile = false;  // refused: the path is one of the program's own files
    QString path;
    QString error;
};

// Moves the part file of `body` to `path` and records `address` and
// `referer` on it, unless the part file carries them and is renamed into
// place (platform/net/FileOrigin.h; in `unmarked` where the file system keeps
// no attributes). Nothing is written when `path` is one of the program's own
// files (`isOwnFile`, see OwnFiles). A file there that came from another
// address, or that has no address recorded where the file system keeps them,
// stays: the body goes to the first of "name (2).ext", "name (3).ext", … that
// is free or came from `address`. A file that came from `address` is
// replaced whole; a free name is never taken from a file that appears
// meanwhile. Missing folders are made, and the path never holds a
// half-written file. A failed save leaves the part file to `body`, which
// removes it when it goes.
SaveResult SaveDownload(const QString& address, const QString& referer,
                        const platform::BodyFile& body, const QString& path,
                        const std::function<bool(const QString&, OwnFiles::Saving)>& isOwnFile,
                        UnmarkedSaves& unmarked);

}  // namespace dispatch
