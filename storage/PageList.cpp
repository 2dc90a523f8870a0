#include "storage/PageList.h"

#include "platform/LocaleText.h"
#include "storage/AppFolder.h"
#include "storage/FileHelpers.h"
#include "storage/TextLines.h"

namespace storage {

PageList::PageList(const QString& appFolder) : appFolder_(AppFolderFrom(appFolder)) {}

QString PageList::Path() const {
    return appFolder_ + "config.txt";
}

QString PageList::AccessPageList(const QString& from, const QString& to, const QString& word,
                                 const QString& text) const {
    const QString path = Path();
    QByteArray lines;
    if (word != "WRITE" && FileExists(path)) {
        QByteArray bytes;
        if (ReadFileBytes(path, bytes) != ReadResult::Read) {
            return {};  // never rewrite a file that could not be read whole
        }
        lines = JoinLinesCrLf(bytes);
    }
    if (word == "GET") {
        return platform::FromLocal(lines);
    }
    if (word == "WRITE") {
        lines = platform::ToLocal(text);
    } else if (word == "NEW") {
        const QByteArray name = platform::ToLocal(text);
        if (HasLineBreak(name)) {
            return {};
        }
        lines.append(name).append(kCrLf);
    } else if (word == "REP") {
        const QByteArray replacement = platform::ToLocal(to);
        if (HasLineBreak(replacement)) {
            return {};
        }
        const QByteArray name = platform::ToLocal(from);
        lines = JoinLinesCrLf(lines, LineReplacement{name, replacement});
    }
    WriteFileAtomically(path, lines + kCrLf);
    return {};
}

bool PageList::RemoveLines(const QString& name) const {
    const QString path = Path();
    QByteArray bytes;
    if (ReadFileBytes(path, bytes) == ReadResult::Failed) {
        return false;  // never rewrite a file that could not be read whole
    }
    const QByteArray removed = platform::ToLocal(name);
    QByteArray lines;
    lines.reserve(bytes.size() + 2);
    for (const LineSpan& span : SplitLineSpans(bytes)) {
        const QByteArrayView line = QByteArrayView(bytes).sliced(span.begin, span.end - span.begin);
        if (line != removed) {
            lines.append(line).append(kCrLf);
        }
    }
    return WriteFileAtomically(path, lines + kCrLf);
}

}  // namespace storage
