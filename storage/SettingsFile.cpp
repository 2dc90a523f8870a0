/*
 * Reads and changes an INI file through a parsed copy held in copy_. Load returns that copy while
 * the file's identity still matches and otherwise reads and parses the file again. The writing
 * methods give Modify a function that turns the parsed text into a new one, or into a bool when
 * there is nothing to store. Modify runs it inside WriteFailures::Modify and, after a successful
 * store, makes the new text the kept copy.
 */
#include "storage/SettingsFile.h"

#include <QFile>
#include <QFileInfo>

#include "platform/core/EventLoop.h"
#include "platform/core/LocaleText.h"
#include "storage/AppFolder.h"
#include "storage/IniText.h"
#include "storage/TextLines.h"

namespace storage {

// encodedPath_ is built by Path(), so it must stay declared after appFolder_ and fileName_. Only
// the last suffix is dropped: "My.App.exe" gives "my.app.ini".
SettingsFile::SettingsFile(const QString& appFolder, const QString& programName)
    : appFolder_(AppFolderFrom(appFolder)),
      fileName_(QFileInfo(programName).completeBaseName().toLower() + ".ini"),
      encodedPath_(QFile::encodeName(Path())) {}

QString SettingsFile::Path() const {
    return appFolder_ + fileName_;
}

ReadResult SettingsFile::Load(std::shared_ptr<const ini::ParsedText>& parsed,
                              std::optional<FileIdentity>& identity) const {
    // Without a watch on the copied file, its identity is looked up by path.
    const std::optional<FileIdentity> now =
        copy_ && copy_->watch ? copy_->watch->Identity() : IdentityOf(encodedPath_);
    if (now && copy_ && copy_->identity == *now) {
        parsed = copy_->parsed;
        identity = now;
        return ReadResult::Read;
    }
    // Dropped before reading, so a missing file or a failed read leaves no old text behind.
    copy_.reset();
    QByteArray text;
    const ReadResult result = reader_.Read(Path(), text, identity);
    if (result == ReadResult::Read) {
        parsed = std::make_shared<const ini::ParsedText>(std::move(text));
        // Text without an identity came from a file still being written. It is handed to the
        // caller but not kept, so the next call reads again.
        if (identity) {
            copy_ = CopyOf(*identity, parsed);
        }
    }
    return result;
}

SettingsFile::Copy SettingsFile::CopyOf(const FileIdentity& identity,
                                        std::shared_ptr<const ini::ParsedText> parsed) const {
    Copy copy{identity, std::move(parsed), nullptr};
    // Opened after the read or the write: a file changed in between has
    // another identity, and is read again at the next call.
    if (std::optional<FileWatch> watch = FileWatch::Open(encodedPath_);
        watch && watch->Identity() == identity) {
        copy.watch = std::make_shared<const FileWatch>(std::move(*watch));
    }
    return copy;
}

bool SettingsFile::Modify(const Change& change) const {
    std::shared_ptr<const ini::ParsedText> parsed;
    std::optional<ini::ParsedText> stored;
    std::optional<FileIdentity> written;
    const bool result = writes_.Modify(
        Path(),
        [&](std::optional<FileIdentity>& identity) {
            parsed.reset();
            return Load(parsed, identity);
        },
        [&](ReadResult read) -> std::variant<bool, QByteArray> {
            // An earlier attempt may have left its text here. If this one ends with a bool, that
            // text must not be taken for what was stored.
            stored.reset();
            std::variant<bool, ini::ParsedText> changed =
                change(read == ReadResult::Read ? parsed.get() : nullptr);
            if (const bool* done = std::get_if<bool>(&changed)) {
                return *done;
            }
            stored = std::move(std::get<ini::ParsedText>(changed));
            return stored->Text();
        },
        &written);
    // A true result without `stored` means nothing was written, so the copy is left as it is.
    if (result && stored) {
        copy_.reset();
        if (written) {
            // Lets the reader recognize this file if an editor later empties it in place, even
            // before it has been read here.
            reader_.Wrote(*written);
            copy_ = CopyOf(*written, std::make_shared<const ini::ParsedText>(std::move(*stored)));
        }
    }
    return result;
}

QString SettingsFile::ReadIni(const QString& section, const QString& key,
                              const QString& defaultValue) const {
    QString result = defaultValue;
    std::shared_ptr<const ini::ParsedText> parsed;
    std::optional<FileIdentity> identity;
    if (Load(parsed, identity) == ReadResult::Read) {
        if (const auto value = parsed->FindValue(section, key)) {
            result = platform::FromLocal(*value);
        }
    }
    // Runs after the value has been taken, and `parsed` holds its own share of the text, so an
    // event that replaces copy_ does no harm here.
    platform::Yield();
    return result;
}

bool SettingsFile::WriteIni(const QString& section, const QString& key,
                            const QString& value) const {
    return WriteIni(QList<Value>{{section, key, value}});
}

bool SettingsFile::WriteIni(const QList<Value>& values) const {
    QList<QByteArray> valueBytes;
    for (const Value& each : values) {
        valueBytes.append(platform::ToLocal(each.value));
        // All values are checked before Modify starts, so one bad value leaves the whole group
        // unwritten. A value holding a line break could otherwise add a key or a section header of
        // its own.
        if (HasLineBreak(platform::ToLocal(each.section)) ||
            HasLineBreak(platform::ToLocal(each.key)) || HasLineBreak(valueBytes.last())) {
            return false;
        }
    }
    return Modify([&](const ini::ParsedText* read) -> std::variant<bool, ini::ParsedText> {
        // Works on a copy: the parsed text read may be the one shared through copy_, and a retry
        // calls this function again with a fresh read. A missing file starts as empty text.
        ini::ParsedText changed = read ? *read : ini::ParsedText({});
        bool any = false;
        for (qsizetype i = 0; i < values.size(); ++i) {
            // SetValue stands left of the ||, so it runs for each value. With `any` first, the
            // values after the first change would be skipped.
            any = changed.SetValue(values[i].section, values[i].key, valueBytes[i]) || any;
        }
        if (!any) {
            return true;  // a page scan stores its page's name each time
        }
        return changed;
    });
}

bool SettingsFile::DeleteIniSection(const QString& section) const {
    return Modify([&](const ini::ParsedText* read) -> std::variant<bool, ini::ParsedText> {
        if (!read) {
            // True without storing anything, so no file is created just to delete from it.
            return true;
        }
        ini::ParsedText changed = *read;
        if (!changed.RemoveSection(section)) {
            return true;
        }
        return changed;
    });
}

bool SettingsFile::RenameIniSection(const QString& oldName, const QString& newName) const {
    const QByteArray newHeader = '[' + platform::ToLocal(newName) + ']';
    if (HasLineBreak(newHeader)) {
        return false;
    }
    // The brackets are part of the compared line: renaming "a" to "b" turns "[a]" into "[b]" but
    // leaves "[A]", "[a] " and "a=1" alone.
    const QByteArray oldHeader = '[' + platform::ToLocal(oldName) + ']';
    return Modify([&](const ini::ParsedText* read) -> std::variant<bool, ini::ParsedText> {
        if (!read) {
            // With no file there is nothing to rename. The false goes straight to the caller,
            // without a failure report.
            return false;
        }
        return ini::ParsedText(JoinLinesCrLf(read->Text(), LineReplacement{oldHeader, newHeader}) +
                               kCrLf);
    });
}

}  // namespace storage
