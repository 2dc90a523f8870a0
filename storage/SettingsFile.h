#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "storage/FileHelpers.h"
#include "storage/FileIdentity.h"
#include "storage/IniText.h"
#include "storage/SettledRead.h"
#include "storage/WriteFailures.h"

namespace storage {

// The settings file: AppFolder + the program's base name in lower case +
// ".ini". The parsed text is kept between calls only while the file keeps
// the identity it had when read or written here, so a change made by another
// object, another program or by hand counts at the next call. Every change is
// written at once, through a temporary file renamed over the old one, and is
// made again from a fresh read when the file changed before the rename (a
// user's save is never undone); a read never takes a file that an editor is
// saving in place halfway (SettledReader). A symbolic link of that name is
// followed: the file it names is rewritten and the link stays.
class SettingsFile {
  public:
    // `programName` is the executable's file name.
    SettingsFile(const QString& appFolder, const QString& programName);

    QString Path() const;

    // The stored value, or `defaultValue` when the file, section or key is
    // missing. Lets pending events run once before returning.
    QString ReadIni(const QString& section, const QString& key, const QString& defaultValue) const;

    // False, with the file unchanged, when a text holds a line break or the
    // file cannot be read or written. A write that would leave every byte as
    // it is does not touch the file.
    bool WriteIni(const QString& section, const QString& key, const QString& value) const;

    struct Value {
        QString section;
        QString key;
        QString value;
    };
    // All of `values` in one write of the file, in their order, as WriteIni
    // writes each; nothing when one of them holds a line break.
    bool WriteIni(const QList<Value>& values) const;

    // Removes the section; a missing section or file is not an error.
    bool DeleteIniSection(const QString& section) const;

    // Renames every header line "[oldName]" (exact, case-sensitive) to
    // "[newName]" and rewrites the file with one more empty line at its end.
    bool RenameIniSection(const QString& oldName, const QString& newName) const;

    // Told when a change could not be stored (the file's path and the
    // reason), once until a later change is stored again.
    void SetFailureReport(WriteFailures::Report report) { writes_.SetReport(std::move(report)); }

  private:
    struct Copy {
        FileIdentity identity;
        std::shared_ptr<const ini::ParsedText> parsed;
        // Tells whether the file is still the one copied without a walk of
        // its path, which costs a settings read of a small file a good part
        // of its time; none for a file behind a link, whose path is looked at.
        std::shared_ptr<const FileWatch> watch;
    };
    // A copy of the file with `identity`, watched when the file at the path
    // still has it.
    Copy CopyOf(const FileIdentity& identity, std::shared_ptr<const ini::ParsedText> parsed) const;

    // The file's parsed text, when it was read, and the identity of the file
    // read (nothing: it was still being written).
    ReadResult Load(std::shared_ptr<const ini::ParsedText>& parsed,
                    std::optional<FileIdentity>& identity) const;

    // The new text made of the file's text (nothing: there is no file), or
    // the result to give without storing anything.
    using Change = std::function<std::variant<bool, ini::ParsedText>(const ini::ParsedText* read)>;
    // Stores what `change` makes of the file (WriteFailures::Modify).
    bool Modify(const Change& change) const;

    QString appFolder_;
    QString fileName_;
    QByteArray encodedPath_;  // looked at before every read, but through copy_'s watch
    WriteFailures writes_;
    mutable SettledReader reader_;
    mutable std::optional<Copy> copy_;
};

}  // namespace storage
