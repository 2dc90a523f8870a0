#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// A fresh program folder for one test, removed afterwards.
class TempFolder {
  public:
    TempFolder() = default;

    // The folder's path, ending in "/" as the program keeps it.
    QString Path() const { return dir_.path() + '/'; }
    QString File(const QString& name) const { return Path() + name; }

    void Write(const QString& name, const QByteArray& bytes) const {
        QFile file(File(name));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(bytes);
        }
    }

    QByteArray Read(const QString& name) const {
        QFile file(File(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    bool Exists(const QString& name) const { return QFile::exists(File(name)); }

  private:
    QTemporaryDir dir_;
};
