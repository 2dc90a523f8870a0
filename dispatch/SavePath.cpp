#include "dispatch/SavePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/net/FileOrigin.h"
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

// Beyond this many files of one name the save fails rather than looking on.
constexpr int kMostNumbers = 9999;

// `path` with " (number)" before its file name's last extension; `path`
// itself for 1.
QString Numbered(const QString& path, int number) {
    if (number == 1) {
        return path;
    }
    const qsizetype slash = path.lastIndexOf('/');
    const qsizetype dot = path.lastIndexOf('.');
    const qsizetype cut = dot > slash + 1 ? dot : path.size();
    return path.left(cut) + QStringLiteral(" (%1)").arg(number) + path.mid(cut);
}

enum class Place {
    Free,   // no file there
    Own,    // the file came from the address being saved
    Taken,  // a file to keep
};

Place PlaceFor(const QString& path, const QString& address, const UnmarkedSaves& unmarked) {
    QByteArray origin;
    const platform::OriginRead read = platform::ReadOrigin(path, origin);
    if (read == platform::OriginRead::Missing) {
        return Place::Free;
    }
    if (read == platform::OriginRead::Found) {
        return origin == address.toUtf8() ? Place::Own : Place::Taken;
    }
    if (const auto it = unmarked.constFind(QDir::cleanPath(path)); it != unmarked.cend()) {
        return *it == address ? Place::Own : Place::Taken;
    }
    // Where no file can carry its address, one the program has not saved
    // since it started is replaced, as any file there always was; where
    // files can, one without an address was not saved from this one.
    return read == platform::OriginRead::Unsupported ? Place::Own : Place::Taken;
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
                               const QString& title, const Clock& now) {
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
    std::optional<QDateTime> at;  // one time for every field
    const auto timeAs = [&](const char* format) {
        if (!at) {
            at = now();
        }
        return at->toString(QLatin1String(format));
    };
    fill("%App%", [&] { return app; });
    fill("%Month%", [&] { return timeAs("MM"); });
    fill("%Day%", [&] { return timeAs("dd"); });
    fill("%Hour%", [&] { return timeAs("HH"); });
    fill("%Min%", [&] { return timeAs("mm"); });
    fill("%Year%", [&] { return timeAs("yyyy"); });
    fill("%Title%", [&] { return SafeTitle(title); });
    return path;
}

QString SavePathOf(const QString& address, const QString& title, const QString& savePathTemplate,
                   const QString& appFolder, const Clock& now) {
    return ExpandSavePathTemplate(savePathTemplate, appFolder, title, now) +
           FileNameFromAddress(address);
}

SaveResult SaveDownload(const QString& address, const QString& referer,
                        const platform::BodyFile& body, const QString& path,
                        const std::function<bool(const QString&, OwnFiles::Saving)>& isOwnFile,
                        UnmarkedSaves& unmarked) {
    SaveResult result;
    result.path = path;
    // Names alone before each rename, which takes only a free name; a file
    // that is there is looked at as well before it is replaced.
    const auto refuse = [&result] {
        result.ownFile = true;
        result.error = QStringLiteral("ぴこみけ自身のファイルなので保存しません");
        return result;
    };
    if (isOwnFile(path, OwnFiles::Saving::IntoFreeName)) {
        return refuse();
    }
    const QString folder = QFileInfo(path).path();
    QString source = body.Path();
    // A body on another file system is first copied beside its target, so
    // that taking a free name is one rename that cannot replace a file.
    QString staged;
    bool madeFolder = false;
    bool renamed = false;  // the part file itself took the name
    for (int number = 1; number <= kMostNumbers && !result.saved;) {
        const QString candidate = Numbered(path, number);
        if (number > 1 && isOwnFile(candidate, OwnFiles::Saving::IntoFreeName)) {
            ++number;
            continue;
        }
        result.path = candidate;
        // Most names are free: one rename takes such a name, and only a name
        // that is taken is looked at. The folder too is looked at only when
        // the rename says it is missing.
        const int failure = storage::RenameWithoutReplacing(source, candidate);
        if (failure == EEXIST) {
            if (isOwnFile(candidate, OwnFiles::Saving::MayReplace)) {
                if (number == 1) {
                    refuse();
                    break;
                }
                ++number;
                continue;
            }
            const Place place = PlaceFor(candidate, address, unmarked);
            if (place == Place::Own) {
                result.saved = storage::MoveFileInto(source, candidate, &result.error);
                break;
            }
            if (place == Place::Taken) {
                ++number;
            }
            continue;  // a file gone meanwhile leaves its name to be tried again
        }
        if (failure == ENOENT && !madeFolder) {
            madeFolder = true;
            if (!QDir().mkpath(folder)) {
                result.error = QStringLiteral("フォルダを作れません");
                break;
            }
            continue;
        }
        if (failure == EXDEV && staged.isEmpty()) {
            staged = folder + "/." + QFileInfo(path).fileName() + ".saving";
            if (!storage::MoveFileInto(source, staged, &result.error)) {
                staged.clear();
                break;
            }
            body.Moved();
            source = staged;
            continue;
        }
        result.saved = failure == 0;
        renamed = result.saved && staged.isEmpty();
        if (!result.saved) {
            result.error = QString::fromLocal8Bit(std::strerror(failure));
            break;
        }
    }
    if (!result.saved) {
        if (!staged.isEmpty()) {
            QFile::remove(staged);
        }
        if (result.error.isEmpty()) {
            result.error = QStringLiteral("同じ名前のファイルが多すぎます");
        }
        return result;
    }
    body.Moved();
    const QString key = QDir::cleanPath(result.path);
    // The part file was marked as it was made, and a rename keeps that.
    if ((renamed && body.Marked()) || platform::WriteOrigin(result.path, address, referer) == 0) {
        unmarked.remove(key);
    } else {
        unmarked.insert(key, address);
    }
    return result;
}

}  // namespace dispatch
