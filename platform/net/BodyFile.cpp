/*
 * Ties a part file's life to a shared File record, whose destructor removes the file unless it was
 * moved.
 */
#include "platform/net/BodyFile.h"

#include <QFile>

#include <unistd.h>

namespace platform {

BodyFile::BodyFile(QString path, qint64 size, bool marked)
    : file_(std::make_shared<File>(std::move(path), size, marked)) {}

BodyFile::File::~File() {
    if (!moved) {
        ::unlink(QFile::encodeName(path).constData());
    }
}

QByteArray BodyFile::ReadAll() const {
    if (!file_) {
        return {};
    }
    QFile file(file_->path);
    // A file that can't be opened reads as an empty body.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BodyFile::Moved() const {
    if (file_) {
        // The flag lies in the shared record, so it holds for all copies.
        file_->moved = true;
    }
}

}  // namespace platform
