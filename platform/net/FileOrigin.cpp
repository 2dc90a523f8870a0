/*
 * Keeps a file's source address and referrer in extended attributes, through system calls that
 * report failure in errno. Reading sorts errno into an OriginRead value, while both writers return
 * it raw and set the address before the referrer.
 */
#include "platform/net/FileOrigin.h"

#include <QFile>
#include <cerrno>

#include <sys/stat.h>
#include <sys/xattr.h>

namespace platform {

OriginRead ReadOrigin(const QString& path, QByteArray& url) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0) {
        // Other failures, such as a folder that may not be searched, count as None.
        return errno == ENOENT ? OriginRead::Missing : OriginRead::None;
    }
    if (!S_ISREG(status.st_mode)) {
        return OriginRead::None;
    }
    // The value may grow between the two calls; then it is asked for again.
    for (;;) {
        const ssize_t size = ::lgetxattr(name.constData(), kOriginAttribute, nullptr, 0);
        if (size >= 0) {
            QByteArray value(size, Qt::Uninitialized);
            const ssize_t read =
                ::lgetxattr(name.constData(), kOriginAttribute, value.data(), std::size_t(size));
            if (read >= 0) {
                // The value may also have shrunk since it was measured: with 40 bytes sized and 25
                // read, this drops the 15 uninitialized ones.
                value.truncate(read);
                url = std::move(value);
                return OriginRead::Found;
            }
        }
        if (errno == ERANGE) {
            continue;
        }
        // A file without the attribute gives ENODATA, which becomes None.
        return errno == ENOTSUP ? OriginRead::Unsupported : OriginRead::None;
    }
}

int WriteOrigin(const QString& path, const QString& url, const QString& referrer) {
    const QByteArray name = QFile::encodeName(path);
    const auto set = [&name](const char* attribute, const QString& value) {
        const QByteArray bytes = value.toUtf8();
        // Flags of 0 create the attribute or replace its old value.
        return ::lsetxattr(name.constData(), attribute, bytes.constData(),
                           std::size_t(bytes.size()), 0) == 0
                   ? 0
                   : errno;
    };
    if (const int failure = set(kOriginAttribute, url)) {
        return failure;
    }
    // A failure here leaves the address already recorded.
    return referrer.isEmpty() ? 0 : set(kReferrerAttribute, referrer);
}

int WriteOrigin(int fd, const QByteArray& url, const QByteArray& referrer) {
    if (::fsetxattr(fd, kOriginAttribute, url.constData(), std::size_t(url.size()), 0) != 0) {
        return errno;
    }
    if (!referrer.isEmpty() && ::fsetxattr(fd, kReferrerAttribute, referrer.constData(),
                                           std::size_t(referrer.size()), 0) != 0) {
        return errno;
    }
    return 0;
}

}  // namespace platform
