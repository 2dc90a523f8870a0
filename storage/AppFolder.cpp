/*
 * Works out where arriving bodies are kept and clears that folder of leftovers at start. The
 * clearing opens the folder once, then checks and removes entries through that descriptor, so a
 * path changed meanwhile cannot redirect it.
 */
#include "storage/AppFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cstring>

namespace storage {

namespace {

// The names platform::PartWriter gives its files: a number counted from 1,
// and ".part".
bool IsPartFileName(const char* name) {
    // No leading zero: "12.part" matches, "0.part" and "012.part" do not.
    if (*name < '1' || *name > '9') {
        return false;
    }
    while (*name >= '0' && *name <= '9') {
        ++name;
    }
    return std::strcmp(name, ".part") == 0;
}

}  // namespace

QString AppFolderFrom(const QString& folder) {
    return folder.endsWith('/') ? folder : folder + '/';
}

QString PartFolderOf(const QString& appFolder) {
    return AppFolderFrom(appFolder) + "parts/";
}

void PreparePartFolder(const QString& partFolder) {
    QByteArray path = QFile::encodeName(partFolder);
    while (path.size() > 1 && path.endsWith('/')) {
        path.chop(1);  // a path ending in "/" is followed through a link
    }
    struct stat info {};
    if (::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode)) {
        ::unlink(path.constData());
        return;
    }
    // O_NOFOLLOW refuses a link put there since the lstat; a folder not made yet also ends here.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    DIR* folder = nullptr;
    // Once fdopendir succeeds the stream owns fd and closedir closes it; until then it is closed
    // by hand.
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() ||
        (folder = ::fdopendir(fd)) == nullptr) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        struct stat file {};
        if (IsPartFileName(entry->d_name) &&
            ::fstatat(fd, entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(file.st_mode)) {
            ::unlinkat(fd, entry->d_name, 0);
        }
    }
    ::closedir(folder);
}

}  // namespace storage
