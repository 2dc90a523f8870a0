#pragma once

#include <QString>

#include "storage/WriteFailures.h"

namespace storage {

// The settings file: AppFolder + the program's base name in lower case +
// ".ini". Nothing is cached; every call reads the file again and every change
// is written at once, through a temporary file renamed over the old one.
class SettingsFile {
  public:
    // `programName` is the executable's file name.
    SettingsFile(const QString& appFolder, const QString& programName);

    QString Path() const;

    // The stored value, or `defaultValue` when the file, section or key is
    // missing. Lets pending events run once before returning.
    QString ReadIni(const QString& section, const QString& key, const QString& defaultValue) const;

    // False, with the file unchanged, when a text holds a line break or the
    // file cannot be read or written.
    bool WriteIni(const QString& section, const QString& key, const QString& value) const;

    // Removes the section; a missing section or file is not an error.
    bool DeleteIniSection(const QString& section) const;

    // Renames every header line "[oldName]" (exact, case-sensitive) to
    // "[newName]" and rewrites the file with one more empty line at its end.
    bool RenameIniSection(const QString& oldName, const QString& newName) const;

    // Told when a change could not be stored (the file's path and the
    // reason), once until a later change is stored again.
    void SetFailureReport(WriteFailures::Report report) { writes_.SetReport(std::move(report)); }

  private:
    QString appFolder_;
    QString fileName_;
    WriteFailures writes_;
};

}  // namespace storage
