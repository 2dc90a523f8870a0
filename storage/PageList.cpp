/*
 * Keeps a list of page names as lines of one text file. Reads go through a SettledReader. Changes
 * go through Rewrite, which hands the file's bytes to a function, adds a CR LF and lets
 * WriteFailures store the result. AccessPageList chooses that function by a word, while
 * RemoveLines has its own.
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

bool PageList::Rewrite(const std::function<QByteArray(const QByteArray&)>& change) const {
    QByteArray bytes;
    std::optional<FileIdentity> written;
    const bool result = writes_.Modify(
        Path(),
        [&](std::optional<FileIdentity>& identity) {
            // The callback runs again on a retry. Clearing here lets a missing file reach `change`
            // as empty text, not as the bytes of the attempt before.
            bytes.clear();
            return reader_.Read(Path(), bytes, identity);
        },
        [&](ReadResult) -> std::variant<bool, QByteArray> { return change(bytes) + kCrLf; },
        &written);
    if (written) {
        reader_.Wrote(*written);
    }
    return result;
}

QString PageList::AccessPageList(const QString& from, const QString& to, const QString& word,
                                 const QString& text) const {
    if (word == "GET") {
        QByteArray bytes;
        std::optional<FileIdentity> identity;
        return reader_.Read(Path(), bytes, identity) == ReadResult::Read
                   ? platform::FromLocal(JoinLinesCrLf(bytes))
                   : QString();
    }
    const QByteArray name = platform::ToLocal(word == "REP" ? to : text);
    // "WRITE" is not checked, since its text is a whole list and may hold many lines.
    if ((word == "NEW" || word == "REP") && HasLineBreak(name)) {
        return {};
    }
    const QByteArray replaced = platform::ToLocal(from);
    // Even "WRITE" reads first: a file that cannot be read is never rewritten,
    // and one that changes meanwhile is not replaced unseen.
    Rewrite([&](const QByteArray& bytes) -> QByteArray {
        if (word == "WRITE") {
            return name;
        }
        if (word == "NEW") {
            // With "a" CR LF CR LF stored, adding "b" gives the lines "a", "", "b" and "": the
            // empty line from the last rewrite stays between the names.
            return JoinLinesCrLf(bytes) + name + kCrLf;
        }
        if (word == "REP") {
            return JoinLinesCrLf(bytes, LineReplacement{replaced, name});
        }
        // A word not handled above still rewrites the file: its lines are kept and one more CR LF
        // is added.
        return JoinLinesCrLf(bytes);
    });
    return {};
}

bool PageList::RemoveLines(const QString& name) const {
    const QByteArray removed = platform::ToLocal(name);
    return Rewrite([&](const QByteArray& bytes) -> QByteArray {
        return JoinLinesCrLf(bytes, LineReplacement{removed, std::nullopt});
    });
}

}  // namespace storage
