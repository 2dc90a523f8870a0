#include "dispatch/OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace dispatch {

namespace {

using Node = std::pair<dev_t, ino_t>;

std::optional<Node> NodeOf(const QString& path, bool followLink) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if ((followLink ? ::stat(name.constData(), &status) : ::lstat(name.constData(), &status)) !=
        0) {
        return std::nullopt;
    }
    return Node{status.st_dev, status.st_ino};
}

// `path` made absolute, its nearest existing folder resolved as the file
// system resolves it and the rest appended; its last part is not followed.
QString Resolved(const QString& path) {
    QString folder = QFileInfo(path).absolutePath();
    QString rest = QFileInfo(path).fileName();
    while (!QFileInfo(folder).isDir()) {
        const QFileInfo above(folder);
        if (above.path() == folder) {
            break;
        }
        rest = above.fileName() + '/' + rest;
        folder = above.path();
    }
    QString resolved = QFileInfo(folder).canonicalFilePath();
    if (resolved.isEmpty()) {
        resolved = QDir::cleanPath(folder);
    }
    return QDir::cleanPath(resolved + '/' + rest);
}

bool Within(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder.endsWith('/') ? folder : folder + '/');
}

}  // namespace

bool IsOwnFile(const QString& path, const QStringList& ownFiles) {
    const QString target = Resolved(path);
    const std::optional<Node> targetNode = NodeOf(path, false);
    for (QString own : ownFiles) {
        if (own.isEmpty()) {
            continue;
        }
        const bool folder = own.endsWith('/');
        if (folder) {
            own.chop(1);
        }
        // The name itself (a link there, replaced, would take the file's
        // place) and what it leads to.
        const QString named = Resolved(own);
        const QString reached = QFileInfo(own).canonicalFilePath();
        const std::optional<Node> ownNode = NodeOf(own, true);
        if (folder) {
            if (Within(target, named) || (!reached.isEmpty() && Within(target, reached))) {
                return true;
            }
            // Any existing folder above the target may be the own folder
            // under another name.
            for (QString above = QFileInfo(target).path(); ownNode;) {
                if (NodeOf(above, true) == ownNode) {
                    return true;
                }
                const QString next = QFileInfo(above).path();
                if (next == above) {
                    break;
                }
                above = next;
            }
        } else if (target == named || target == reached || (targetNode && targetNode == ownNode)) {
            return true;
        }
    }
    return false;
}

}  // namespace dispatch
