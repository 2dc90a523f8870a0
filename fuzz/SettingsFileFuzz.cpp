// Fuzz target of the settings file. The input is a section name, a second
// section name, a value and a key choice, each ending in a NUL, then the
// file's bytes. On that file it writes the value, renames the section and
// deletes the renamed one, and asserts after every step that the sections the
// step does not concern kept their bytes and that reads see what was written.
#include <QFile>
#include <QList>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>

#include "FuzzApplication.h"
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "TempFolder.h"
#include "platform/core/LocaleText.h"
#include "storage/SettingsFile.h"
#include "storage/TextLines.h"

namespace {

using platform::FromLocal;
using platform::ToLocal;
using storage::HasLineBreak;
using storage::LineSpan;
using storage::SplitLineSpans;

// The keys the program reads and writes. Keys are the program's own names,
// never outside text, so the target takes one of them.
const char* const kKeys[] = {"TIMEOUT", "PROXY",    "PROXYPORT", "AGENT",     "EXT",
                             "RETRY",   "NUM",      "DOMAIN",    "MAX",       "SavePath",
                             "URL",     "INTERVAL", "REF",       "VERSIONURL"};

// What a read returns when the key is missing.
const QString kMissing = QStringLiteral("\x01<missing>");

QByteArray TrimBlanks(QByteArrayView text) {
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t')) {
        text = text.sliced(1);
    }
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t')) {
        text.chop(1);
    }
    return text.toByteArray();
}

// Names match without regard to letter case and to surrounding blanks.
bool NameMatches(QByteArrayView stored, const QString& wanted) {
    const QByteArray s = TrimBlanks(stored);
    const QByteArray w = TrimBlanks(ToLocal(wanted));
    return s == w || FromLocal(s).compare(FromLocal(w), Qt::CaseInsensitive) == 0;
}

std::optional<QByteArray> HeaderName(QByteArrayView line) {
    const QByteArray t = TrimBlanks(line);
    const qsizetype close = t.lastIndexOf(']');
    if (!t.startsWith('[') || close < 1) {
        return std::nullopt;
    }
    return t.sliced(1, close - 1);
}

struct Line {
    QByteArray content;
    QByteArray end;  // the line end as written: CR LF, LF or nothing
};

QList<Line> LinesOf(const QByteArray& text) {
    QList<Line> lines;
    for (const LineSpan& span : SplitLineSpans(text)) {
        lines.append({text.sliced(span.begin, span.end - span.begin),
                      text.sliced(span.end, span.next - span.end)});
    }
    return lines;
}

// A section: its header's name (none for the lines before the first header)
// and all its bytes, line ends included.
struct Section {
    std::optional<QByteArray> name;
    QByteArray bytes;
    QList<Line> lines;
};

QList<Section> SectionsOf(const QByteArray& text) {
    QList<Section> sections{Section{}};
    for (const Line& line : LinesOf(text)) {
        if (const auto name = HeaderName(line.content)) {
            sections.append({name, {}, {}});
        }
        sections.back().bytes += line.content + line.end;
        sections.back().lines.append(line);
    }
    return sections;
}

qsizetype FirstSectionNamed(const QList<Section>& sections, const QString& name) {
    for (qsizetype i = 1; i < sections.size(); ++i) {
        if (NameMatches(*sections[i].name, name)) {
            return i;
        }
    }
    return -1;
}

bool IsKeyLineOf(const QByteArray& line, const QByteArray& key) {
    const QByteArray t = TrimBlanks(line);
    return !t.isEmpty() && !t.startsWith(';') && t.contains('=') &&
           NameMatches(line.first(line.indexOf('=')), FromLocal(key));
}

// The target section's lines after the write: the key's first line with the
// new value, or the old lines with one key line more. An unterminated last
// line of the file may have gained its CR LF.
void CheckWrittenSection(const Section& before, const Section& after, const QByteArray& key,
                         const QByteArray& value) {
    FUZZ_CHECK(after.name == before.name);
    const QList<Line>& old = before.lines;
    const QList<Line>& now = after.lines;
    const auto sameLine = [](const Line& a, const Line& b) {
        return a.content == b.content && (a.end == b.end || (a.end.isEmpty() && b.end == "\r\n"));
    };
    qsizetype keyLine = -1;
    for (qsizetype i = 1; i < old.size() && keyLine < 0; ++i) {
        if (IsKeyLineOf(old[i].content, key)) {
            keyLine = i;
        }
    }
    if (keyLine >= 0) {
        FUZZ_CHECK(now.size() == old.size());
        for (qsizetype i = 0; i < old.size(); ++i) {
            if (i != keyLine) {
                FUZZ_CHECK(sameLine(old[i], now[i]));
            }
        }
        const QByteArray& line = old[keyLine].content;
        FUZZ_CHECK(now[keyLine].content == line.first(line.indexOf('=') + 1) + value);
        FUZZ_CHECK(now[keyLine].end == old[keyLine].end);
        return;
    }
    FUZZ_CHECK(now.size() == old.size() + 1);
    qsizetype added = 0;
    while (added < old.size() && sameLine(old[added], now[added]) &&
           now[added].content != key + '=' + value) {
        ++added;
    }
    FUZZ_CHECK(now[added].content == key + '=' + value && now[added].end == "\r\n");
    for (qsizetype i = added; i < old.size(); ++i) {
        FUZZ_CHECK(sameLine(old[i], now[i + 1]));
    }
}

void CheckWrite(const QByteArray& before, const QByteArray& after, const QString& section,
                const QByteArray& key, const QByteArray& value) {
    const QList<Section> old = SectionsOf(before);
    const QList<Section> now = SectionsOf(after);
    const qsizetype target = FirstSectionNamed(old, section);
    if (target < 0) {
        // A new section at the end; the file's last line gets its line end.
        FUZZ_CHECK(now.size() == old.size() + 1);
        for (qsizetype i = 0; i + 1 < old.size(); ++i) {
            FUZZ_CHECK(now[i].bytes == old[i].bytes);
        }
        const QByteArray& last = old.back().bytes;
        const bool unterminated = !last.isEmpty() && !last.endsWith('\n');
        FUZZ_CHECK(now[old.size() - 1].bytes == (unterminated ? last + "\r\n" : last));
        FUZZ_CHECK(now.back().bytes ==
                   '[' + ToLocal(section) + "]\r\n" + key + '=' + value + "\r\n");
        return;
    }
    FUZZ_CHECK(now.size() == old.size());
    for (qsizetype i = 0; i < old.size(); ++i) {
        if (i != target) {
            FUZZ_CHECK(now[i].bytes == old[i].bytes);
        }
    }
    CheckWrittenSection(old[target], now[target], key, value);
}

// The rename rewrites every line with CR LF, turns the header lines that are
// exactly "[old]" into "[new]", keeps every other line's bytes and adds one
// empty line.
void CheckRename(const QByteArray& before, const QByteArray& after, const QString& oldName,
                 const QString& newName) {
    const QByteArray oldHeader = '[' + ToLocal(oldName) + ']';
    const QByteArray newHeader = '[' + ToLocal(newName) + ']';
    QByteArray expected;
    for (const Line& line : LinesOf(before)) {
        expected += (line.content == oldHeader ? newHeader : line.content) + "\r\n";
    }
    FUZZ_CHECK(after == expected + "\r\n");
}

void CheckDelete(const QByteArray& before, const QByteArray& after, const QString& name) {
    QList<Section> kept = SectionsOf(before);
    kept.erase(std::remove_if(std::next(kept.begin()), kept.end(),
                              [&](const Section& s) { return NameMatches(*s.name, name); }),
               kept.end());
    QByteArray expected;
    for (const Section& section : kept) {
        expected += section.bytes;
    }
    FUZZ_CHECK(after == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    EnsureApplication();
    static const TempFolder folder;
    static const storage::SettingsFile settings(folder.Path(), "pikomike");
    const QString iniName = QStringLiteral("pikomike.ini");

    FuzzInput input(data, size);
    const QString section = FromLocal(input.Field());
    const QString newName = FromLocal(input.Field());
    const QString valueText = FromLocal(input.Field());
    const QByteArray key = kKeys[input.Choice() % std::size(kKeys)];
    const QByteArray text = input.Rest();
    // Saved as an editor saves, a new copy renamed over the file. The
    // settings object keeps the text it read while the file keeps its
    // identity; a rewrite in place that keeps the size within one tick of
    // the file system's clock would not change that identity.
    folder.Write("input.tmp", text);
    FUZZ_CHECK(std::rename(QFile::encodeName(folder.File("input.tmp")).constData(),
                           QFile::encodeName(folder.File(iniName)).constData()) == 0);

    // A write of a value.
    const QByteArray value = ToLocal(valueText);
    const bool refused = HasLineBreak(ToLocal(section)) || HasLineBreak(value);
    FUZZ_CHECK(settings.WriteIni(section, QString::fromLatin1(key), valueText) != refused);
    const QByteArray written = folder.Read(iniName);
    if (refused) {
        FUZZ_CHECK(written == text);
    } else {
        CheckWrite(text, written, section, key, value);
        FUZZ_CHECK(settings.ReadIni(section, QString::fromLatin1(key), kMissing) ==
                   FromLocal(TrimBlanks(value)));
    }

    // A rename of that section.
    const bool renameRefused = HasLineBreak(ToLocal(newName));
    FUZZ_CHECK(settings.RenameIniSection(section, newName) != renameRefused);
    const QByteArray renamed = folder.Read(iniName);
    if (renameRefused) {
        FUZZ_CHECK(renamed == written);
    } else {
        CheckRename(written, renamed, section, newName);
    }

    // A deletion of the renamed section.
    FUZZ_CHECK(settings.DeleteIniSection(newName));
    CheckDelete(renamed, folder.Read(iniName), newName);
    FUZZ_CHECK(settings.ReadIni(newName, QString::fromLatin1(key), kMissing) == kMissing);
    return 0;
}
