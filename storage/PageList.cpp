/*
 * Keeps a list of names as the lines of one file and rebuilds the whole file for every change
 * instead of editing it in place. The bytes are read, split, joined again with CR LF, altered, and
 * handed to writes_, which writes them and reports failures. Nothing is kept between calls, so
 * each call works on the file as it is at that moment.
 */
#include "storage/PageList.h"

#include "platform/core/LocaleText.h"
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
    if (word != "WRITE") {
        // Never rewrite a file that could not be read whole.
        QByteArray bytes;
        switch (ReadFileBytes(path, bytes)) {
            case ReadResult::Missing:
                break;
            case ReadResult::Failed:
                // A failed "GET" returns the same "" as an empty file and tells nobody; only the
                // words that would have rewritten the file report it.
                if (word != "GET") {
                    writes_.Unreadable(path);
                }
                return {};
            case ReadResult::Read:
                lines = JoinLinesCrLf(bytes);
                break;
        }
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
        // With "a", CR LF, CR LF in the file, adding "b" leaves the empty line between the two
        // names.
        lines.append(name).append(kCrLf);
    } else if (word == "REP") {
        const QByteArray replacement = platform::ToLocal(to);
        if (HasLineBreak(replacement)) {
            return {};
        }
        const QByteArray name = platform::ToLocal(from);
        // LineReplacement holds views, so both byte arrays must live until the call returns.
        lines = JoinLinesCrLf(lines, LineReplacement{name, replacement});
    }
    writes_.Rewrite(path, lines + kCrLf);
    return {};
}

bool PageList::RemoveLines(const QString& name) const {
    const QString path = Path();
    QByteArray bytes;
    if (ReadFileBytes(path, bytes) == ReadResult::Failed) {
        return writes_.Unreadable(path);
    }
    const QByteArray removed = platform::ToLocal(name);
    return writes_.Rewrite(path,
                           JoinLinesCrLf(bytes, LineReplacement{removed, std::nullopt}) + kCrLf);
}

}  // namespace storage
