#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The extended attributes in which downloaders keep the address a file came
// from and the page that referred to it, under their freedesktop names.
inline constexpr char kOriginAttribute[] = "user.xdg.origin.url";
inline constexpr char kReferrerAttribute[] = "user.xdg.referrer.url";

enum class OriginRead {
    Found,        // `url` holds the address
    Missing,      // no file of that name
    None,         // the file has no address recorded, or is no regular file
    Unsupported,  // its file system keeps no user attributes
};

// The address the file at `path` was saved from. A symbolic link there is
// looked at itself, never followed.
OriginRead ReadOrigin(const QString& path, QByteArray& url);

// Records `url` and, when not empty, `referrer` on the regular file at
// `path`: 0, or the errno of the attribute that could not be set (ENOTSUP
// where the file system keeps none).
int WriteOrigin(const QString& path, const QString& url, const QString& referrer);
// The same on the open file `fd`.
int WriteOrigin(int fd, const QByteArray& url, const QByteArray& referrer);

}  // namespace platform
