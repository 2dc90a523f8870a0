#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMultiHash>
#include <QString>
#include <optional>

#include "storage/TextLines.h"

// The settings file's text, handled the way the classic profile functions do:
// "[name]" header lines open sections, "key=value" lines hold the keys,
// section and key names match without regard to letter case and with
// surrounding blanks ignored, the first matching section and key win, and
// every line the operations do not touch (comments, unknown lines, other
// sections) keeps its bytes. Names and values are given in the locale's
// character set; none of them may hold a line break (callers check).
namespace storage::ini {

// The text split into its sections and keys once, so that many reads do not
// go through the whole text each, and a change does not parse it again.
class ParsedText {
  public:
    explicit ParsedText(QByteArray text);

    const QByteArray& Text() const { return text_; }

    // The value of `key` in the first section named `section`, without its
    // surrounding blanks; nothing when the section or the key is missing.
    std::optional<QByteArray> FindValue(const QString& section, const QString& key) const;

    // Replaces the value of the key in place, or appends the key at the end
    // of its section, or appends the section with the key at the end of the
    // text. False when that leaves every byte as it was.
    bool SetValue(const QString& section, const QString& key, const QByteArray& value);

    // Removes every section named `section`, header and all its lines.
    // Returns whether anything was removed.
    bool RemoveSection(const QString& section);

  private:
    struct Range {
        qsizetype begin;
        qsizetype end;
    };
    // `value` is all of the line after the first "=".
    struct KeyLine {
        Range key;
        Range value;
    };
    // The section's key lines are keys_[firstKey, endKey); a key added to it
    // goes at bodyEnd, behind its last non-empty line.
    struct Section {
        Range name;
        qsizetype firstKey;
        qsizetype endKey;
        qsizetype bodyEnd;
    };

    void Parse();
    void AddLine(const LineSpan& span);
    QByteArrayView View(Range range) const;
    std::optional<qsizetype> FirstSection(const QString& section) const;
    std::optional<qsizetype> FirstKey(qsizetype section, const QString& key) const;
    // Moves every offset beyond `position` by `delta`.
    void ShiftAfter(qsizetype position, qsizetype delta);
    void AppendSection(const QByteArray& header, const QByteArray& keyLine);
    bool ReplaceValue(qsizetype line, const QByteArray& value);
    void InsertKeyLine(qsizetype section, const QByteArray& keyLine);

    QByteArray text_;
    QList<Section> sections_;
    QList<KeyLine> keys_;
    // Section indices by a hash of the case-folded name.
    QMultiHash<quint64, qsizetype> sectionsByName_;
};

}  // namespace storage::ini
