#include "platform/browser/ShellWindows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "platform/browser/MozLz4.h"

namespace platform {

namespace {

// The folders that may hold a profiles.ini: the packaged browser in its XDG place (where
// newer releases keep it) and in its old one, the snap and the flatpak.
QStringList ProfileRoots(const QString& home, const QString& configHome) {
    const QDir dir(home);
    const QString config = configHome.isEmpty() ? dir.filePath(".config") : configHome;
    return {QDir(config).filePath("mozilla/firefox"), dir.filePath(".mozilla/firefox"),
            dir.filePath("snap/firefox/common/.mozilla/firefox"),
            dir.filePath(".var/app/org.mozilla.firefox/.mozilla/firefox")};
}

// The profile folders listed by root's profiles.ini, in the file's order. A profile's Path is
// relative to root unless IsRelative=0; a path that would end up relative to the working
// folder is dropped.
QStringList ProfileFolders(const QString& root) {
    QFile file(QDir(root).filePath("profiles.ini"));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList folders;
    bool inProfile = false;
    QString path;
    bool relative = true;
    const auto takeProfile = [&] {
        const QString folder = relative ? QDir(root).filePath(path) : path;
        if (inProfile && !path.isEmpty() && QDir::isAbsolutePath(folder)) {
            folders.append(QDir::cleanPath(folder));
        }
        path.clear();
        relative = true;
    };
    for (const QByteArray& rawLine : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            takeProfile();
            inProfile = line.startsWith(QLatin1String("[Profile"));
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals < 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == QLatin1String("Path")) {
            path = value;
        } else if (key == QLatin1String("IsRelative")) {
            relative = value != QLatin1String("0");
        }
    }
    takeProfile();
    return folders;
}

// The 0-based position named by a 1-based number field of object, or fallback when the field
// is absent; nothing when the field is not a whole number in 1..count.
std::optional<qsizetype> Position(const QJsonObject& object, QLatin1String key, qsizetype count,
                                  qint64 fallback) {
    const QJsonValue value = object.value(key);
    if (!value.isUndefined() && !value.isDouble()) {
        return std::nullopt;
    }
    const qint64 number = value.isUndefined() ? fallback : value.toInteger(0);
    if (number < 1 || number > count) {
        return std::nullopt;
    }
    return number - 1;
}

// A session window's selected tab and that tab's current entry; nothing when the window does
// not have the expected shape.
std::optional<BrowserWindow> WindowItem(const QJsonValue& windowValue) {
    const QJsonObject window = windowValue.toObject();
    const QJsonArray tabs = window.value(QLatin1String("tabs")).toArray();
    const auto tabAt = Position(window, QLatin1String("selected"), tabs.size(), 1);
    if (!tabAt) {
        return std::nullopt;
    }
    const QJsonObject tab = tabs.at(*tabAt).toObject();
    const QJsonArray entries = tab.value(QLatin1String("entries")).toArray();
    const auto entryAt = Position(tab, QLatin1String("index"), entries.size(), entries.size());
    if (!entryAt) {
        return std::nullopt;
    }
    const QJsonObject entry = entries.at(*entryAt).toObject();
    const QJsonValue url = entry.value(QLatin1String("url"));
    const QJsonValue title = entry.value(QLatin1String("title"));
    if (!url.isString() || !(title.isString() || title.isUndefined())) {
        return std::nullopt;
    }
    return BrowserWindow{url.toString(), title.toString()};
}

// The windows of one session file; nothing when the file is missing, cannot be decoded or is
// not a session object with a windows array.
std::optional<QList<BrowserWindow>> ReadSession(const QString& path) {
    QFile file(path);
    if (file.size() > kMozLz4MaxSize || !file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const std::optional<QByteArray> json = DecodeMozLz4(file.readAll());
    if (!json) {
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(*json);
    const QJsonValue windows = document.object().value(QLatin1String("windows"));
    if (!windows.isArray()) {
        return std::nullopt;
    }
    QList<BrowserWindow> items;
    for (const QJsonValue& window : windows.toArray()) {
        if (std::optional<BrowserWindow> item = WindowItem(window)) {
            items.append(*item);
        }
    }
    return items;
}

}  // namespace

std::optional<QList<BrowserWindow>> ShellWindows(const QString& home, const QString& configHome) {
    if (!QDir::isAbsolutePath(home) ||
        !(configHome.isEmpty() || QDir::isAbsolutePath(configHome))) {
        return std::nullopt;
    }
    std::optional<QList<BrowserWindow>> windows;
    // A profile listed twice, or reached through a link, is read once.
    QSet<QString> read;
    for (const QString& root : ProfileRoots(home, configHome)) {
        for (const QString& folder : ProfileFolders(root)) {
            const QString session = QDir(folder).filePath("sessionstore-backups/recovery.jsonlz4");
            const QString canonical = QFileInfo(session).canonicalFilePath();
            if (canonical.isEmpty() || read.contains(canonical)) {
                continue;
            }
            read.insert(canonical);
            if (std::optional<QList<BrowserWindow>> items = ReadSession(canonical)) {
                windows = windows.value_or(QList<BrowserWindow>()) + *items;
            }
        }
    }
    return windows;
}

std::optional<QList<BrowserWindow>> ShellWindows() {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the base directory rules say.
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    return ShellWindows(QDir::homePath(),
                        QDir::isAbsolutePath(configHome) ? configHome : QString());
}

}  // namespace platform
