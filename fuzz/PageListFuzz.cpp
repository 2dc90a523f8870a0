// Fuzz target of the page list. The input is an operation choice, a first
// name, a second name and a text, each ending in a NUL, then the file's
// bytes. One operation runs on that file (a word of AccessPageList, or
// RemoveLines of the text); the target asserts that it changed only what the
// operation names, that a name never became more than one line, and that
// "GET" gives the file's lines as they stand.
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "TempFolder.h"
#include "platform/core/LocaleText.h"
#include "storage/PageList.h"
#include "storage/TextLines.h"

namespace {

using platform::FromLocal;
using platform::ToLocal;
using storage::HasLineBreak;

const char* const kWords[] = {"GET", "WRITE", "NEW", "REP", "get", "OTHER"};

// The file's lines, without their line ends.
QList<QByteArray> LinesOf(const QByteArray& text) {
    QList<QByteArray> lines;
    for (const storage::LineSpan& span : storage::SplitLineSpans(text)) {
        lines.append(text.sliced(span.begin, span.end - span.begin));
    }
    return lines;
}

QByteArray JoinedCrLf(const QList<QByteArray>& lines) {
    QByteArray text;
    for (const QByteArray& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TempFolder folder;
    static const storage::PageList pageList(folder.Path());
    const QString listName = QStringLiteral("config.txt");

    FuzzInput input(data, size);
    // A choice of 128 or more runs RemoveLines, which is no word of
    // AccessPageList; below that, the choices pick the words as before.
    const unsigned char choice = input.Choice();
    const bool remove = choice >= 128;
    const QString word = QString::fromLatin1(kWords[choice % std::size(kWords)]);
    const QString from = FromLocal(input.Field());
    const QString to = FromLocal(input.Field());
    const QString text = FromLocal(input.Field());
    const QByteArray file = input.Rest();
    folder.Write(listName, file);

    const QList<QByteArray> lines = LinesOf(file);
    if (remove) {
        FUZZ_CHECK(pageList.RemoveLines(text));
        QList<QByteArray> expected = lines;
        expected.removeAll(ToLocal(text));
        expected.append(QByteArray());
        const QByteArray after = folder.Read(listName);
        FUZZ_CHECK(after == JoinedCrLf(expected));
        FUZZ_CHECK(LinesOf(after) == expected);
        return 0;
    }
    const QString result = pageList.AccessPageList(from, to, word, text);
    const QByteArray after = folder.Read(listName);

    if (word == "GET") {
        FUZZ_CHECK(after == file);
        FUZZ_CHECK(result == FromLocal(JoinedCrLf(lines)));
        return 0;
    }
    FUZZ_CHECK(result.isEmpty());
    QList<QByteArray> expected = lines;
    if (word == "WRITE") {
        FUZZ_CHECK(after == ToLocal(text) + "\r\n");
        return 0;
    }
    if (word == "NEW") {
        const QByteArray name = ToLocal(text);
        if (HasLineBreak(name)) {
            FUZZ_CHECK(after == file);
            return 0;
        }
        expected.append(name);
    } else if (word == "REP") {
        const QByteArray replacement = ToLocal(to);
        if (HasLineBreak(replacement)) {
            FUZZ_CHECK(after == file);
            return 0;
        }
        for (QByteArray& line : expected) {
            if (line == ToLocal(from)) {
                line = replacement;
            }
        }
    }
    // Every rewrite keeps the other lines' bytes, ends them with CR LF and
    // adds one empty line.
    expected.append(QByteArray());
    FUZZ_CHECK(after == JoinedCrLf(expected));
    FUZZ_CHECK(LinesOf(after) == expected);
    return 0;
}
