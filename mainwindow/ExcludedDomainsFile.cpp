/*
 * Turns the text of the domain file into the list of excluded domains in two steps: the text is
 * cut into fields, then the fields are joined with CR LF and split again. The second step gives
 * the closing empty entry, and it also divides a quoted field that itself holds CR LF.
 */
#include "mainwindow/ExcludedDomainsFile.h"

#include "platform/core/LocaleText.h"
#include "storage/FileHelpers.h"

namespace mainwindow {

namespace {

// The fields of a text read as comma-separated input.
QStringList InputFields(const QString& text) {
    QStringList fields;
    qsizetype at = 0;
    const qsizetype size = text.size();
    const auto atLineEnd = [&](qsizetype i) { return text[i] == '\r' || text[i] == '\n'; };
    const auto skipLineEnd = [&](qsizetype& i) {
        if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n') {
            ++i;
        }
        ++i;
    };
    while (at < size) {
        while (at < size && (text[at] == ' ' || text[at] == '\t')) {
            ++at;
        }
        if (at >= size) {
            break;
        }
        QString field;
        if (text[at] == '"') {
            const qsizetype close = text.indexOf('"', at + 1);
            // A quote that is never closed takes the rest of the text, commas and line ends
            // included.
            const qsizetype end = close < 0 ? size : close;
            field = text.mid(at + 1, end - at - 1);
            at = close < 0 ? size : close + 1;
            // Whatever follows the closing quote up to the delimiter is dropped.
            while (at < size && text[at] != ',' && !atLineEnd(at)) {
                ++at;
            }
        } else {
            const qsizetype start = at;
            while (at < size && text[at] != ',' && !atLineEnd(at)) {
                ++at;
            }
            field = text.mid(start, at - start);
        }
        fields.append(field);
        // One delimiter is used up per field, so "a,,b" gives a, an empty field and b, while "a,"
        // gives a alone.
        if (at < size) {
            if (text[at] == ',') {
                ++at;
            } else {
                skipLineEnd(at);
            }
        }
    }
    return fields;
}

}  // namespace

QStringList LoadExcludedDomains(const QString& path) {
    QByteArray bytes;
    if (path.isEmpty() || !storage::FileExists(path) ||
        storage::ReadFileBytes(path, bytes) != storage::ReadResult::Read) {
        return {QString::fromLatin1(kBuiltInExcludedDomain)};
    }
    const QStringList fields = InputFields(platform::FromLocal(bytes));
    if (fields.isEmpty()) {
        return {};
    }
    QString joined;
    for (const QString& field : fields) {
        joined += field + "\r\n";
    }
    // Fields a and b are joined as a CR LF b CR LF, which splits into a, b and an empty entry.
    return joined.split("\r\n");
}

}  // namespace mainwindow
