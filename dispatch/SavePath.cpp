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
    // In this order, each in what the ones before made. A token's text is
    // made only when the token is there: this runs for every saved file, and
    // formatting a date costs more than the rest.
    const auto fill = [&path](const QString& token, const auto& text) {
        if (path.contains(token)) {
            storage::ReplaceAll(path, token, text());
        }
    };
    fill("%App%", [&] { return app; });
    fill("%Month%", [&] { return now.toString("MM"); });
    fill("%Day%", [&] { return now.toString("dd"); });
    fill("%Hour%", [&] { return now.toString("HH"); });
    fill("%Min%", [&] { return now.toString("mm"); });
    fill("%Year%", [&] { return now.toString("yyyy"); });
    fill("%Title%", [&] { return SafeTitle(title); });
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
    if (!result.saved) {
        const QString folder = QFileInfo(result.path).path();
        if (QFileInfo(folder).isDir()) {
            return result;
        }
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
