#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The settings file's text, handled the way the classic profile functions do:
// "[name]" header lines open sections, "key=value" lines hold the keys,
// section and key names match without regard to letter case and with
// surrounding blanks ignored, the first matching section and key win, and
// every line the operations do not touch (comments, unknown lines, other
// sections) keeps its bytes. Names and values are given in the locale's
// character set; none of them may hold a line break (callers check).
namespace storage::ini {

// The value of `key` in the first section named `section`, without its
// surrounding blanks; nothing when the section or the key is missing.
std::optional<QByteArray> FindValue(const QByteArray& text, const QString& section,
                                    const QString& key);

// Replaces the value of the key in place, or appends the key at the end of its
// section, or appends the section with the key at the end of the text.
void SetValue(QByteArray& text, const QString& section, const QString& key,
              const QByteArray& value);

// Removes every section named `section`, header and all its lines. Returns
// whether anything was removed.
bool RemoveSection(QByteArray& text, const QString& section);

}  // namespace storage::ini
