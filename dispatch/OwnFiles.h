#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace dispatch {

// The program's own files, which no download may take the place of; one
// ending in "/" stands for its folder and everything under it. Both sides
// are compared as the file system resolves them, from the working folder
// and through the links of their folders (and, for an own file, through its
// own link), and by file identity where both exist, so that no other
// spelling of an own file gets past. The own files are resolved once, when
// given, and a save's folder once for all saves into it; only where the
// saved path already names a file are the own files looked at again, as a
// rewritten file is a new one.
class OwnFiles {
  public:
    explicit OwnFiles(const QStringList& paths = {});

    // How a file is about to be saved at a path.
    enum class Saving {
        MayReplace,    // over a file that may be there
        IntoFreeName,  // by a rename that fails where a file is: names alone decide
    };

    // Whether a file saved at `path` would take the place of one of them.
    bool Holds(const QString& path, Saving saving = Saving::MayReplace) const;

  private:
    using Node = std::pair<dev_t, ino_t>;
    struct Own {
        QString path;
        QString named;    // the name itself resolved: a link there, replaced, takes its place
        QString reached;  // what it leads to; empty when there is nothing
        bool folder = false;
        std::optional<Node> folderNode;
    };
    struct SaveFolder {
        QString folder;
        QString resolved;
        bool inOwnFolder = false;
    };

    const SaveFolder& FolderOf(const QString& folder) const;

    std::vector<Own> own_;
    mutable std::optional<SaveFolder> lastFolder_;
};

}  // namespace dispatch
