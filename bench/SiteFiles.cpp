/*
 * Lays out the files of a benchmark's server folder, writes a page that links them, and later
 * compares a download folder with the originals. WriteSiteFiles returns the folder and names that
 * CheckCopies takes as its reference, so the served files must stay unchanged until the check.
 * Chunk buffers are allocated once per call and handed to the helpers, so memory does not grow
 * with file size. Failed writes end the process, while differences between copies come back as
 * text.
 */
#include "SiteFiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace bench {

namespace {

// Must stay a multiple of 4, because the random fill works in whole 32-bit words.
constexpr qint64 kChunkBytes = 1 << 20;

[[noreturn]] void CannotWrite(const QString& path) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    std::exit(1);
}

// The chunk must hold at least kChunkBytes, and its old contents are overwritten. A size of 0
// leaves an empty file.
void WriteRandomFile(const QString& path, qint64 size, QRandomGenerator& random,
                     QByteArray& chunk) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        CannotWrite(path);
    }
    for (qint64 left = size; left > 0;) {
        const qint64 part = std::min(left, kChunkBytes);
        // The count is in 32-bit words, rounded up: a last part of 5 bytes fills 2 words, and only
        // 5 of those 8 bytes are written.
        random.fillRange(reinterpret_cast<quint32*>(chunk.data()), (part + 3) / 4);
        if (file.write(chunk.constData(), part) != part) {
            CannotWrite(path);
        }
        left -= part;
    }
}

void WriteSparseFile(const QString& path, qint64 size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size)) {
        CannotWrite(path);
    }
}

// Both files must be open at their start and both buffers equally long, since the read counts are
// compared as well as the bytes.
bool SameBytes(QFile& copy, QFile& served, QByteArray& copyChunk, QByteArray& servedChunk) {
    if (copy.size() != served.size()) {
        return false;
    }
    while (true) {
        const qint64 read = copy.read(copyChunk.data(), copyChunk.size());
        const qint64 expected = served.read(servedChunk.data(), servedChunk.size());
        // Two failed reads would both give -1 and look equal, hence the separate test for a
        // negative count.
        if (read != expected || read < 0) {
            return false;
        }
        if (read == 0) {
            return true;
        }
        if (std::memcmp(copyChunk.constData(), servedChunk.constData(), size_t(read)) != 0) {
            return false;
        }
    }
}

// Takes the list by value, so sorting leaves the caller's order alone. Four names a to d give "a,
// b, c, ...".
QString FirstNames(QStringList names) {
    names.sort();
    const QString shown = names.mid(0, 3).join(", ");
    return names.size() > 3 ? shown + ", ..." : shown;
}

// Reads a file through once. The first read of freshly written pages costs
// the kernel extra work (their first use marks them on its lists), which
// would otherwise fall on whichever tool runs first.
void ReadThrough(const QString& path, QByteArray& chunk) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
        std::exit(1);
    }
    while (file.read(chunk.data(), chunk.size()) > 0) {
    }
}

}  // namespace

SiteFiles WriteSiteFiles(const QString& folder, const QString& prefix, const QList<FileSet>& sets) {
    struct File {
        double place;  // where in the page, from 0 to 1
        QString name;
        // Points into the caller's list, which must not change while the files are being written.
        const FileSet* set;
    };
    std::vector<File> files;
    for (const FileSet& set : sets) {
        for (int i = 0; i < set.count; ++i) {
            // Only the size and index tell sets apart, so two sets of one call need different
            // sizes. Prefix "a", 64 KiB and index 7 give "a64k-0007.jpg".
            const QString name =
                QStringLiteral("%1%2k-%3.jpg").arg(prefix).arg(set.kib).arg(i, 4, 10, QChar('0'));
            // Each file sits in the middle of its share of the page: a set of 2 lands at 0.25 and
            // 0.75, a set of 4 at 0.125, 0.375, 0.625 and 0.875, so the merged order is 4, 2, 4,
            // 4, 2, 4.
            files.push_back({(i + 0.5) / set.count, name, &set});
        }
    }
    // Stable, so files at equal places keep the order of their sets.
    std::stable_sort(files.begin(), files.end(),
                     [](const File& a, const File& b) { return a.place < b.place; });

    SiteFiles site{.folder = folder};
    QDir().mkpath(folder);
    QRandomGenerator random(QRandomGenerator::global()->generate());
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    for (const File& file : files) {
        const QString path = folder + "/" + file.name;
        const qint64 size = file.set->kib * 1024;
        if (file.set->zeros) {
            WriteSparseFile(path, size);
        } else {
            WriteRandomFile(path, size, random, chunk);
        }
        site.names.append(file.name);
        site.bytes += size;
    }
    for (const File& file : files) {
        if (!file.set->zeros) {
            ReadThrough(folder + "/" + file.name, chunk);
        }
    }
    return site;
}

// Names and folder go in unescaped, so they must be plain in HTML and URLs, and a non-empty
// linkFolder needs its trailing slash.
void WriteLinkPage(const QString& path, const QString& linkFolder, const QStringList& names) {
    QByteArray page = "<html><head><title>bench gallery</title></head><body>\n";
    for (const QString& name : names) {
        page +=
            "<a href=\"" + linkFolder.toUtf8() + name.toUtf8() + "\">" + name.toUtf8() + "</a>\n";
    }
    page += "</body></html>\n";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size()) {
        CannotWrite(path);
    }
}

QString CheckCopies(const QString& folder, const SiteFiles& site) {
    QStringList missing;
    QStringList corrupt;
    QByteArray copyChunk(kChunkBytes, Qt::Uninitialized);
    QByteArray servedChunk(kChunkBytes, Qt::Uninitialized);
    for (const QString& name : site.names) {
        QFile copy(folder + "/" + name);
        QFile served(site.folder + "/" + name);
        if (!copy.open(QIODevice::ReadOnly)) {
            // A copy that cannot be opened counts as missing, whereas an unreadable served file
            // counts as corrupt below.
            missing.append(name);
        } else if (!served.open(QIODevice::ReadOnly) ||
                   !SameBytes(copy, served, copyChunk, servedChunk)) {
            corrupt.append(name);
        }
    }
    const QSet<QString> expected(site.names.begin(), site.names.end());
    QStringList extra;
    // Lists neither subfolders nor hidden files, so those are not reported as extra.
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        if (!expected.contains(name)) {
            extra.append(name);
        }
    }
    QStringList notes;
    if (!missing.isEmpty()) {
        notes << QStringLiteral("%1 missing (%2)").arg(missing.size()).arg(FirstNames(missing));
    }
    if (!corrupt.isEmpty()) {
        notes << QStringLiteral("%1 corrupt (%2)").arg(corrupt.size()).arg(FirstNames(corrupt));
    }
    if (!extra.isEmpty()) {
        notes << QStringLiteral("%1 extra (%2)").arg(extra.size()).arg(FirstNames(extra));
    }
    return notes.join("; ");
}

QString Describe(const QList<FileSet>& sets) {
    QStringList parts;
    for (const FileSet& set : sets) {
        // Whole mebibytes are shown as MiB: 10240 becomes "10 MiB", but 1536 stays "1536 KiB".
        const QString size = set.kib % 1024 == 0 ? QStringLiteral("%1 MiB").arg(set.kib / 1024)
                                                 : QStringLiteral("%1 KiB").arg(set.kib);
        parts << QStringLiteral("%1 of %2%3")
                     .arg(set.count)
                     .arg(size)
                     .arg(set.zeros ? " (zeros)" : "");
    }
    return parts.join(" + ");
}

}  // namespace bench
