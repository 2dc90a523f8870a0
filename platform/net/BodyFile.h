#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace platform {

// The body of a finished transfer, kept in a part file. Copies share the
// file, which is removed when the last copy goes unless it was moved away
// first (Moved): a body that nobody saved never stays on the disk. A
// default-constructed BodyFile holds no file, as after a failed transfer.
class BodyFile {
  public:
    BodyFile() = default;
    // Takes over the file at `path`, which holds `size` bytes; `marked`: it
    // carries the address it came from (FileOrigin.h).
    BodyFile(QString path, qint64 size, bool marked = false);

    bool Exists() const { return bool(file_); }
    QString Path() const { return file_ ? file_->path : QString(); }
    qint64 Size() const { return file_ ? file_->size : 0; }
    // Whether the file carries the address it came from and its referer.
    bool Marked() const { return file_ && file_->marked; }

    // The whole body, for small bodies; empty without a file.
    QByteArray ReadAll() const;

    // The file was renamed elsewhere and is no longer this body's to remove.
    void Moved() const;

  private:
    struct File {
        File(QString filePath, qint64 fileSize, bool fileMarked)
            : path(std::move(filePath)), size(fileSize), marked(fileMarked) {}
        File(const File&) = delete;
        File& operator=(const File&) = delete;
        ~File();

        QString path;
        qint64 size = 0;
        bool marked = false;
        bool moved = false;
    };
    std::shared_ptr<File> file_;
};

}  // namespace platform
