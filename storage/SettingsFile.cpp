/*
 * Reads and changes an INI file through a parsed copy that is kept while the file stays the same.
 * Load returns that copy when the file's identity still matches and otherwise reads and parses
 * again. WriteIni and DeleteIniSection alter a copy of the parse and pass it to Store, which
 * writes the file and makes the new text the kept one only after the write succeeded.
 * RenameIniSection works on whole text lines instead, but also ends in Store.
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

// The members are set in the order of their declaration: Path() needs appFolder_ and fileName_
// before encodedPath_ can be made. A program name "Tool.v2.EXE" gives "tool.v2.ini".
SettingsFile::SettingsFile(const QString& appFolder, const QString& programName)
    : appFolder_(AppFolderFrom(appFolder)),
      fileName_(QFileInfo(programName).completeBaseName().toLower() + ".ini"),
      encodedPath_(QFile::encodeName(Path())) {}

QString SettingsFile::Path() const {
    return appFolder_ + fileName_;
}

ReadResult SettingsFile::Load(std::shared_ptr<const ini::ParsedText>& parsed) const {
    // Taken before the read: a change during the read shows at the next call.
    const std::optional<FileIdentity> identity = IdentityOf(encodedPath_);
    if (identity && copy_ && copy_->identity == *identity) {
        parsed = copy_->parsed;
        return ReadResult::Read;
    }
    // From here on `parsed` is set only when the read succeeds. Callers pass a null pointer and
    // can tell a missing file by it.
    copy_.reset();
    QByteArray text;
    const ReadResult result = ReadFileBytes(Path(), text);
    if (result == ReadResult::Read) {
        parsed = std::make_shared<const ini::ParsedText>(std::move(text));
        if (identity) {
            copy_ = Copy{*identity, parsed};
        }
    }
    return result;
}

bool SettingsFile::Store(const QString& path, ini::ParsedText parsed) const {
    std::optional<FileIdentity> written;
    if (!writes_.Rewrite(path, parsed.Text(), &written)) {
        return false;
    }
    // Dropped even when the write gave no identity, since the old parse no longer matches the
    // file; the next Load then reads it again.
    copy_.reset();
    if (written) {
        copy_ = Copy{*written, std::make_shared<const ini::ParsedText>(std::move(parsed))};
    }
    return true;
}

QString SettingsFile::ReadIni(const QString& section, const QString& key,
                              const QString& defaultValue) const {
    QString result = defaultValue;
    std::shared_ptr<const ini::ParsedText> parsed;
    if (Load(parsed) == ReadResult::Read) {
        if (const auto value = parsed->FindValue(section, key)) {
            result = platform::FromLocal(*value);
        }
    }
    // The result is already a string of its own, so an event that replaces copy_ here cannot
    // change it.
    platform::Yield();
    return result;
}

bool SettingsFile::WriteIni(const QString& section, const QString& key,
                            const QString& value) const {
    const QByteArray valueBytes = platform::ToLocal(value);
    if (HasLineBreak(platform::ToLocal(section)) || HasLineBreak(platform::ToLocal(key)) ||
        HasLineBreak(valueBytes)) {
        return false;
    }
    const QString path = Path();
    std::shared_ptr<const ini::ParsedText> parsed;
    if (Load(parsed) == ReadResult::Failed) {
        return writes_.Unreadable(path);
    }
    // A copy is changed because the kept parse must go on matching the file if the write fails. A
    // missing file starts from an empty text.
    ini::ParsedText changed = parsed ? *parsed : ini::ParsedText({});
    if (!changed.SetValue(section, key, valueBytes)) {
        return true;  // a page scan stores its page's name each time
    }
    return Store(path, std::move(changed));
}

bool SettingsFile::DeleteIniSection(const QString& section) const {
    const QString path = Path();
    std::shared_ptr<const ini::ParsedText> parsed;
    switch (Load(parsed)) {
        case ReadResult::Missing:
            return true;
        case ReadResult::Failed:
            return writes_.Unreadable(path);
        case ReadResult::Read:
            break;
    }
    ini::ParsedText changed = *parsed;
    if (!changed.RemoveSection(section)) {
        return true;
    }
    return Store(path, std::move(changed));
}

bool SettingsFile::RenameIniSection(const QString& oldName, const QString& newName) const {
    const QByteArray newHeader = '[' + platform::ToLocal(newName) + ']';
    if (HasLineBreak(newHeader)) {
        return false;
    }
    std::shared_ptr<const ini::ParsedText> parsed;
    // A missing file gives false here, while DeleteIniSection counts it as done.
    if (Load(parsed) != ReadResult::Read) {
        return false;
    }
    // The brackets are part of the comparison, so renaming "a" leaves "[ab]" alone.
    const QByteArray oldHeader = '[' + platform::ToLocal(oldName) + ']';
    return Store(Path(),
                 ini::ParsedText(
                     JoinLinesCrLf(parsed->Text(), LineReplacement{oldHeader, newHeader}) + kCrLf));
}

}  // namespace storage
