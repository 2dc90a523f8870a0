#include "storage/IniText.h"

#include <QList>

#include "platform/LocaleText.h"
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

struct Line {
    LineSpan span;
    QByteArrayView content;
};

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

QByteArrayView KeyOf(QByteArrayView line) {
    return line.first(line.indexOf('='));
}

// The lines of one section: the header at `header`, its body up to `end`.
struct SectionRange {
    qsizetype header;
    qsizetype end;
};

class Document {
  public:
    explicit Document(const QByteArray& text) {
        for (const LineSpan& span : SplitLineSpans(text)) {
            lines_.append({span, QByteArrayView(text).sliced(span.begin, span.end - span.begin)});
        }
    }

    const QList<Line>& Lines() const { return lines_; }

    QList<SectionRange> SectionsNamed(const WantedName& wanted, bool firstOnly) const {
        QList<SectionRange> found;
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            const auto name = HeaderName(lines_[i].content);
            if (!name || !wanted.Matches(*name)) {
                continue;
            }
            qsizetype end = i + 1;
            while (end < lines_.size() && !HeaderName(lines_[end].content)) {
                ++end;
            }
            found.append({i, end});
            if (firstOnly) {
                break;
            }
            i = end - 1;
        }
        return found;
    }

    std::optional<SectionRange> FirstSection(const WantedName& wanted) const {
        const QList<SectionRange> found = SectionsNamed(wanted, true);
        if (found.isEmpty()) {
            return std::nullopt;
        }
        return found.front();
    }

    // Index of the first line of the section that holds `key`.
    std::optional<qsizetype> KeyLine(const SectionRange& section, const WantedName& key) const {
        for (qsizetype i = section.header + 1; i < section.end; ++i) {
            if (IsKeyLine(lines_[i].content) && key.Matches(KeyOf(lines_[i].content))) {
                return i;
            }
        }
        return std::nullopt;
    }

  private:
    QList<Line> lines_;
};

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

std::optional<QByteArray> FindValue(const QByteArray& text, const QString& section,
                                    const QString& key) {
    const Document doc(text);
    const auto range = doc.FirstSection(WantedName(section));
    if (!range) {
        return std::nullopt;
    }
    const auto line = doc.KeyLine(*range, WantedName(key));
    if (!line) {
        return std::nullopt;
    }
    const QByteArrayView content = doc.Lines()[*line].content;
    return Trimmed(content.sliced(content.indexOf('=') + 1)).toByteArray();
}

void SetValue(QByteArray& text, const QString& section, const QString& key,
              const QByteArray& value) {
    const QByteArray keyLine = platform::ToLocal(key) + '=' + value;
    const Document doc(text);
    const auto range = doc.FirstSection(WantedName(section));
    if (!range) {
        InsertLine(text, text.size(), '[' + platform::ToLocal(section) + ']');
        InsertLine(text, text.size(), keyLine);
        return;
    }
    if (const auto line = doc.KeyLine(*range, WantedName(key))) {
        const LineSpan span = doc.Lines()[*line].span;
        const qsizetype valueBegin = span.begin + doc.Lines()[*line].content.indexOf('=') + 1;
        text.replace(valueBegin, span.end - valueBegin, value);
        return;
    }
    // After the section's last non-empty line, so blank lines that separate it
    // from the next section stay where they are.
    qsizetype last = range->header;
    for (qsizetype i = range->header + 1; i < range->end; ++i) {
        if (!Trimmed(doc.Lines()[i].content).isEmpty()) {
            last = i;
        }
    }
    InsertLine(text, doc.Lines()[last].span.next, keyLine);
}

bool RemoveSection(QByteArray& text, const QString& section) {
    const Document doc(text);
    const QList<SectionRange> found = doc.SectionsNamed(WantedName(section), false);
    // From the back, so the earlier offsets stay valid.
    for (auto it = found.crbegin(); it != found.crend(); ++it) {
        const qsizetype begin = doc.Lines()[it->header].span.begin;
        const qsizetype end = doc.Lines()[it->end - 1].span.next;
        text.remove(begin, end - begin);
    }
    return !found.isEmpty();
}

}  // namespace storage::ini
