#include "dispatch/SavePath.h"

#include <QDir>
#include <QFileInfo>

#include "storage/FileHelpers.h"

namespace dispatch {

namespace {

QString SafeTitle(QString title) {
    title.replace('/', QChar(0xFF0F));  // full-width solidus: reads the same, names no folder
    title.remove(QChar(0));
    if (title == "." || title == "..") {
        title.fill(QChar(0xFF0E));  // full-width full stop
    }
    // An empty title would drop its folder from the path, and a ".." of the
    // template after it would then climb from the folder above.
    if (title.isEmpty()) {
        title = QStringLiteral("_");
    }
    return title;
}

}  // namespace

QString FileNameFromAddress(const QString& address) {
    const qsizetype cut = std::max(address.lastIndexOf('/'), address.lastIndexOf('\\'));
    const QString name = address.mid(cut + 1);
    if (name.isEmpty() || name == "." || name == "..") {
        return QStringLiteral("index.html");
    }
    return name;
}

QString ExpandSavePathTemplate(const QString& savePathTemplate, const QString& appFolder,
                               const QString& title, const QDateTime& now) {
    QString app = appFolder;
    if (app.size() > 1 && app.endsWith('/')) {
        app.chop(1);
    }
    QString path = savePathTemplate;
    path.replace('\\', '/');
    storage::ReplaceAll(path, "%App%", app);
    storage::ReplaceAll(path, "%Month%", now.toString("MM"));
    storage::ReplaceAll(path, "%Day%", now.toString("dd"));
    storage::ReplaceAll(path, "%Hour%", now.toString("HH"));
    storage::ReplaceAll(path, "%Min%", now.toString("mm"));
    storage::ReplaceAll(path, "%Year%", now.toString("yyyy"));
    storage::ReplaceAll(path, "%Title%", SafeTitle(title));
    return path;
}

SaveResult SaveDownload(const QString& address, const platform::BodyFile& body,
                        const QString& title, const QString& savePathTemplate,
                        const QString& appFolder, const QDateTime& now) {
    SaveResult result;
    result.path = ExpandSavePathTemplate(savePathTemplate, appFolder, title, now) +
                  FileNameFromAddress(address);
    // The folder is looked at only when the move fails, so a save into an
    // existing folder costs no more than the move.
    result.saved = storage::MoveFileInto(body.Path(), result.path, &result.error);
    const QString folder = QFileInfo(result.path).path();
    if (!result.saved && !QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder)) {
            result.error = QStringLiteral("フォルダを作れません");
            return result;
        }
        result.saved = storage::MoveFileInto(body.Path(), result.path, &result.error);
    }
    if (result.saved) {
        body.Moved();
    }
    return result;
}

}  // namespace dispatch
