#include "storage/SettingsFile.h"

#include <QFileInfo>

#include "platform/EventLoop.h"
#include "platform/LocaleText.h"
#include "storage/AppFolder.h"
#include "storage/FileHelpers.h"
#include "storage/IniText.h"
#include "storage/TextLines.h"

namespace storage {

SettingsFile::SettingsFile(const QString& appFolder, const QString& programName)
    : appFolder_(AppFolderFrom(appFolder)),
      fileName_(QFileInfo(programName).completeBaseName().toLower() + ".ini") {}

QString SettingsFile::Path() const {
    return appFolder_ + fileName_;
}

QString SettingsFile::ReadIni(const QString& section, const QString& key,
                              const QString& defaultValue) const {
    QString result = defaultValue;
    QByteArray text;
    if (ReadFileBytes(Path(), text) == ReadResult::Read) {
        if (const auto value = ini::FindValue(text, section, key)) {
            result = platform::FromLocal(*value);
        }
    }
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
    QByteArray text;
    if (ReadFileBytes(path, text) == ReadResult::Failed) {
        return writes_.Unreadable(path);
    }
    ini::SetValue(text, section, key, valueBytes);
    return writes_.Rewrite(path, text);
}

bool SettingsFile::DeleteIniSection(const QString& section) const {
    const QString path = Path();
    QByteArray text;
    switch (ReadFileBytes(path, text)) {
        case ReadResult::Missing:
            return true;
        case ReadResult::Failed:
            return writes_.Unreadable(path);
        case ReadResult::Read:
            break;
    }
    if (!ini::RemoveSection(text, section)) {
        return true;
    }
    return writes_.Rewrite(path, text);
}

bool SettingsFile::RenameIniSection(const QString& oldName, const QString& newName) const {
    const QByteArray newHeader = '[' + platform::ToLocal(newName) + ']';
    if (HasLineBreak(newHeader)) {
        return false;
    }
    const QString path = Path();
    QByteArray text;
    if (ReadFileBytes(path, text) != ReadResult::Read) {
        return false;
    }
    const QByteArray oldHeader = '[' + platform::ToLocal(oldName) + ']';
    return writes_.Rewrite(path,
                           JoinLinesCrLf(text, LineReplacement{oldHeader, newHeader}) + kCrLf);
}

}  // namespace storage
