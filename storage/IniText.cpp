#include "storage/IniText.h"

#include <QList>
#include <utility>

#include "platform/core/LocaleText.h"
#include "storage/TextLines.h"

namespace storage::ini {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArrayView Trimmed(QByteArrayView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    return text.sliced(begin, end - begin);
}

bool IsAscii(QByteArrayView text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

QString TrimmedBlanks(const QString& name) {
    qsizetype begin = 0;
    qsizetype end = name.size();
    while (begin < end && (name[begin] == u' ' || name[begin] == u'\t')) {
        ++begin;
    }
    while (end > begin && (name[end - 1] == u' ' || name[end - 1] == u'\t')) {
        --end;
    }
    return name.sliced(begin, end - begin);
}

// A name wanted by a caller, prepared once for comparing with many lines.
// Only blanks are dropped from its ends, as from a stored name: a name that
// begins or ends with another space character (a form feed, an ideographic
// space) is found under the header that a write of it made.
class WantedName {
  public:
    explicit WantedName(const QString& name)
        : text_(TrimmedBlanks(name)), bytes_(Trimmed(platform::ToLocal(text_)).toByteArray()) {}

    const QString& Text() const { return text_; }
    const QByteArray& Bytes() const { return bytes_; }

    bool Matches(QByteArrayView stored) const {
        stored = Trimmed(stored);
        if (stored == QByteArrayView(bytes_)) {
            return true;
        }
        if (IsAscii(stored) && IsAscii(bytes_)) {
            return stored.compare(bytes_, Qt::CaseInsensitive) == 0;
        }
        return platform::FromLocal(stored).compare(text_, Qt::CaseInsensitive) == 0;
    }

  private:
    QString text_;
    QByteArray bytes_;
};

// A hash of a name with its letter case folded code point by code point, as
// a comparison without regard to case does: names that match hash alike.
class FoldedHash {
  public:
    void Add(char32_t point) { hash_ = (hash_ ^ point) * 1099511628211ULL; }
    quint64 Value() const { return hash_; }

  private:
    quint64 hash_ = 14695981039346656037ULL;
};

quint64 FoldedHashOfText(QStringView text) {
    FoldedHash hash;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t point = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            point = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        hash.Add(QChar::toCaseFolded(point));
    }
    return hash.Value();
}

// The same for a name in the locale's character set. UTF-8 reads ASCII
// bytes as themselves, so an ASCII name needs no decoding; a name in another
// character set is decoded first.
quint64 FoldedHashOfBytes(QByteArrayView bytes) {
    static const bool asciiReadsAsItself = platform::LocalCharsetName() == "UTF-8";
    if (!asciiReadsAsItself || !IsAscii(bytes)) {
        return FoldedHashOfText(platform::FromLocal(bytes));
    }
    FoldedHash hash;
    for (const char c : bytes) {
        hash.Add(char32_t(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    return hash.Value();
}

// The name inside a header line "[name]", or nothing for any other line.
std::optional<QByteArrayView> HeaderName(QByteArrayView line) {
    line = Trimmed(line);
    if (line.isEmpty() || line.front() != '[') {
        return std::nullopt;
    }
    const qsizetype close = line.lastIndexOf(']');
    if (close < 1) {
        return std::nullopt;
    }
    return line.sliced(1, close - 1);
}

bool IsKeyLine(QByteArrayView line) {
    const QByteArrayView t = Trimmed(line);
    return !t.isEmpty() && t.front() != ';' && t.contains('=');
}

// Inserts `line` plus CR LF at `pos`, first ending an unterminated last line.
void InsertLine(QByteArray& text, qsizetype pos, const QByteArray& line) {
    QByteArray insert;
    if (pos == text.size() && !text.isEmpty() && !text.endsWith('\n')) {
        insert.append(kCrLf);
    }
    insert.append(line).append(kCrLf);
    text.insert(pos, insert);
}

}  // namespace

ParsedText::ParsedText(QByteArray text) : text_(std::move(text)) {
    Parse();
}

void ParsedText::Parse() {
    sections_.clear();
    keys_.clear();
    sectionsByName_.clear();
    for (const LineSpan& span : SplitLineSpans(text_)) {
        AddLine(span);
    }
}

void ParsedText::AddLine(const LineSpan& span) {
    const QByteArrayView line = View({span.begin, span.end});
    if (const auto name = HeaderName(line)) {
        const qsizetype nameBegin = name->data() - text_.constData();
        sectionsByName_.insert(FoldedHashOfBytes(Trimmed(*name)), sections_.size());
        sections_.append(
            {{nameBegin, nameBegin + name->size()}, keys_.size(), keys_.size(), span.next});
        return;
    }
    if (sections_.isEmpty()) {
        return;
    }
    Section& section = sections_.back();
    if (IsKeyLine(line)) {
        const qsizetype equals = span.begin + line.indexOf('=');
        keys_.append(KeyLine{{span.begin, equals}, {equals + 1, span.end}});
        section.endKey = keys_.size();
    }
    if (!Trimmed(line).isEmpty()) {
        section.bodyEnd = span.next;
    }
}

QByteArrayView ParsedText::View(Range range) const {
    return QByteArrayView(text_).sliced(range.begin, range.end - range.begin);
}

std::optional<qsizetype> ParsedText::FirstSection(const QString& section) const {
    // A stored name matches when its bytes equal the wanted ones, or when
    // its text equals the wanted text without regard to case: either way it
    // hashes like one of the two.
    const WantedName wanted(section);
    std::optional<qsizetype> first;
    const auto look = [&](quint64 hash) {
        for (auto it = sectionsByName_.constFind(hash);
             it != sectionsByName_.cend() && it.key() == hash; ++it) {
            if ((!first || *it < *first) && wanted.Matches(View(sections_[*it].name))) {
                first = *it;
            }
        }
    };
    const quint64 byText = FoldedHashOfText(wanted.Text());
    look(byText);
    // Most names spell back from their bytes to the same text: one bucket.
    if (const quint64 byBytes = FoldedHashOfBytes(wanted.Bytes()); byBytes != byText) {
        look(byBytes);
    }
    return first;
}

std::optional<qsizetype> ParsedText::FirstKey(qsizetype section, const QString& key) const {
    const WantedName wanted(key);
    for (qsizetype i = sections_[section].firstKey; i < sections_[section].endKey; ++i) {
        if (wanted.Matches(View(keys_[i].key))) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> ParsedText::FindValue(const QString& section, const QString& key) const {
    const auto found = FirstSection(section);
    if (!found) {
        return std::nullopt;
    }
    const auto line = FirstKey(*found, key);
    if (!line) {
        return std::nullopt;
    }
    return Trimmed(View(keys_[*line].value)).toByteArray();
}

void ParsedText::ShiftAfter(qsizetype position, qsizetype delta) {
    const auto shift = [&](qsizetype& offset) {
        if (offset > position) {
            offset += delta;
        }
    };
    for (Section& section : sections_) {
        shift(section.name.begin);
        shift(section.name.end);
        shift(section.bodyEnd);
    }
    for (KeyLine& line : keys_) {
        shift(line.key.begin);
        shift(line.key.end);
        shift(line.value.begin);
        shift(line.value.end);
    }
}

bool ParsedText::SetValue(const QString& section, const QString& key, const QByteArray& value) {
    const QByteArray keyLine = platform::ToLocal(key) + '=' + value;
    const auto found = FirstSection(section);
    if (!found) {
        AppendSection('[' + platform::ToLocal(section) + ']', keyLine);
        return true;
    }
    if (const auto line = FirstKey(*found, key)) {
        return ReplaceValue(*line, value);
    }
    InsertKeyLine(*found, keyLine);
    return true;
}

void ParsedText::AppendSection(const QByteArray& header, const QByteArray& keyLine) {
    const qsizetype end = text_.size();
    const bool terminatesLastLine = !text_.isEmpty() && !text_.endsWith('\n');
    InsertLine(text_, end, header);
    InsertLine(text_, text_.size(), keyLine);
    if (terminatesLastLine && !sections_.isEmpty() && sections_.back().bodyEnd == end) {
        sections_.back().bodyEnd = end + QByteArrayView(kCrLf).size();
    }
    for (const LineSpan& span : SplitLineSpans(QByteArrayView(text_).sliced(end))) {
        AddLine({end + span.begin, end + span.end, end + span.next});
    }
}

bool ParsedText::ReplaceValue(qsizetype line, const QByteArray& value) {
    const Range old = keys_[line].value;
    if (View(old) == value) {
        return false;
    }
    text_.replace(old.begin, old.end - old.begin, value);
    ShiftAfter(old.begin, value.size() - (old.end - old.begin));
    keys_[line].value = {old.begin, old.begin + value.size()};
    // A value that closes a bracket opened in the key makes a header.
    if (HeaderName(View({keys_[line].key.begin, keys_[line].value.end}))) {
        Parse();
    }
    return true;
}

// After the section's last non-empty line, so blank lines that separate it
// from the next section stay where they are.
void ParsedText::InsertKeyLine(qsizetype section, const QByteArray& keyLine) {
    const qsizetype at = sections_[section].bodyEnd;
    const qsizetype before = text_.size();
    InsertLine(text_, at, keyLine);
    const qsizetype inserted = text_.size() - before;
    const qsizetype lineBegin = at + inserted - keyLine.size() - QByteArrayView(kCrLf).size();
    const QByteArrayView added = View({lineBegin, lineBegin + keyLine.size()});
    if (HeaderName(added)) {  // a key such as "[k" with a value that ends in "]"
        Parse();
        return;
    }
    ShiftAfter(at, inserted);
    Section& target = sections_[section];
    target.bodyEnd = at + inserted;
    if (!IsKeyLine(added)) {  // a key that begins with ";" makes a comment
        return;
    }
    const qsizetype equals = lineBegin + added.indexOf('=');
    keys_.insert(target.endKey,
                 KeyLine{{lineBegin, equals}, {equals + 1, lineBegin + keyLine.size()}});
    ++target.endKey;
    for (qsizetype i = section + 1; i < sections_.size(); ++i) {
        ++sections_[i].firstKey;
        ++sections_[i].endKey;
    }
}

bool ParsedText::RemoveSection(const QString& section) {
    const WantedName wanted(section);
    bool removed = false;
    // From the back, so the earlier offsets stay valid. A section runs from
    // the start of its header line to the start of the next one's.
    qsizetype end = text_.size();
    for (qsizetype i = sections_.size() - 1; i >= 0; --i) {
        const qsizetype begin = text_.lastIndexOf('\n', sections_[i].name.begin - 1) + 1;
        if (wanted.Matches(View(sections_[i].name))) {
            text_.remove(begin, end - begin);
            removed = true;
        }
        end = begin;
    }
    if (removed) {
        Parse();
    }
    return removed;
}

}  // namespace storage::ini
