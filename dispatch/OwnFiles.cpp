#include "dispatch/OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace dispatch {

namespace {

std::optional<std::pair<dev_t, ino_t>> NodeOf(const QString& path, bool followLink) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if ((followLink ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status)) !=
        0) {
        return std::nullopt;
    }
    return std::pair{status.st_dev, status.st_ino};
}

// `folder` made absolute, its nearest existing folder resolved as the file
// system resolves it and the rest appended.
QString ResolvedFolder(const QString& folder) {
    QString existing = QFileInfo(folder).absoluteFilePath();
    QString rest;
    while (!QFileInfo(existing).isDir()) {
        const QFileInfo above(existing);
        if (above.path() == existing) {
            break;
        }
        rest = rest.isEmpty() ? above.fileName() : above.fileName() + '/' + rest;
        existing = above.path();
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty()) {
        resolved = QDir::cleanPath(existing);
    }
    return rest.isEmpty() ? resolved : QDir::cleanPath(resolved + '/' + rest);
}

// `path` resolved as ResolvedFolder resolves its folder; its last part is not
// followed.
QString Resolved(const QString& path) {
    const QFileInfo info(path);
    return QDir::cleanPath(ResolvedFolder(info.absolutePath()) + '/' + info.fileName());
}

bool Within(const QString& path, const QString& folder) {
    return !folder.isEmpty() &&
           (path == folder || path.startsWith(folder.endsWith('/') ? folder : folder + '/'));
}

}  // namespace

OwnFiles::OwnFiles(const QStringList& paths) {
    for (QString path : paths) {
        if (path.isEmpty()) {
            continue;
        }
        Own own;
        own.folder = path.endsWith('/');
        if (own.folder) {
            path.chop(1);
            own.folderNode = NodeOf(path, true);
        }
        own.path = path;
        own.named = Resolved(path);
        own.reached = QFileInfo(path).canonicalFilePath();
        own_.push_back(std::move(own));
    }
}

// Whether the folder lies in an own folder, also one reached under another
// name (any existing folder above it may be that folder).
const OwnFiles::SaveFolder& OwnFiles::FolderOf(const QString& folder) const {
    if (lastFolder_ && lastFolder_->folder == folder) {
        return *lastFolder_;
    }
    SaveFolder found{folder, ResolvedFolder(folder), false};
    for (const Own& own : own_) {
        if (!own.folder) {
            continue;
        }
        if (Within(found.resolved, own.named) || Within(found.resolved, own.reached)) {
            found.inOwnFolder = true;
            break;
        }
        for (QString above = found.resolved; own.folderNode;) {
            if (NodeOf(above, true) == own.folderNode) {
                found.inOwnFolder = true;
                break;
            }
            const QString next = QFileInfo(above).path();
            if (next == above) {
                break;
            }
            above = next;
        }
    }
    lastFolder_ = std::move(found);
    return *lastFolder_;
}

bool OwnFiles::Holds(const QString& path, Saving saving) const {
    if (own_.empty()) {
        return false;
    }
    const QFileInfo info(path);
    const SaveFolder& folder = FolderOf(info.absolutePath());
    if (folder.inOwnFolder) {
        return true;
    }
    const QString target = QDir::cleanPath(folder.resolved + '/' + info.fileName());
    for (const Own& own : own_) {
        if (own.folder ? Within(target, own.named) || Within(target, own.reached)
                       : target == own.named || target == own.reached) {
            return true;
        }
    }
    // Another name of an own file (a hard link) is only found by what it is;
    // a rename that cannot replace a file never reaches one.
    if (saving == Saving::IntoFreeName) {
        return false;
    }
    const auto targetNode = NodeOf(path, false);
    if (!targetNode) {
        return false;
    }
    for (const Own& own : own_) {
        if (!own.folder && NodeOf(own.path, true) == targetNode) {
            return true;
        }
    }
    return false;
}

}  // namespace dispatch
