#include "crawl/DownloadHistory.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "platform/core/LocaleText.h"
#include "storage/AppFolder.h"
#include "storage/TextLines.h"

namespace crawl {

namespace {

constexpr char kAdvertisingMarker[] = "a8";
constexpr qsizetype kPieceBytes = 1 << 20;

void AddLine(SubstringSet::Builder& builder, QByteArrayView bytes) {
    QString line = platform::FromLocal(bytes);
    line.remove(u'"');
    builder.Add(line);
}

// Gives every line of the file to `builder`, reading a piece at a time: the
// whole file as bytes beside its decoded lines would raise the peak memory
// by half.
bool AddLines(const QByteArray& path, SubstringSet::Builder& builder) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    QByteArray piece(kPieceBytes, Qt::Uninitialized);
    qsizetype held = 0;  // bytes of a line that the previous piece ended in
    bool read = true;
    while (true) {
        if (held == piece.size()) {
            piece.resize(piece.size() * 2);  // a line longer than a piece
        }
        const ssize_t n = ::read(fd, piece.data() + held, std::size_t(piece.size() - held));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            read = false;
            break;
        }
        held += n;
        const QByteArrayView bytes(piece.constData(), held);
        // A line without its end yet waits for the next piece, unless the
        // file ends with it.
        qsizetype begin = 0;
        for (const storage::LineSpan& span : storage::SplitLineSpans(bytes)) {
            const bool ended = span.next > span.end;
            if (ended || n == 0) {
                AddLine(builder, bytes.sliced(span.begin, span.end - span.begin));
                begin = span.next;
            }
        }
        if (n == 0) {
            break;
        }
        std::memmove(piece.data(), piece.data() + begin, std::size_t(held - begin));
        held -= begin;
    }
    ::close(fd);
    return read;
}

}  // namespace

DownloadHistory::DownloadHistory(const QString& appFolder)
    : path_(storage::AppFolderFrom(appFolder) + "down.txt"),
      encodedPath_(QFile::encodeName(path_)) {}

bool DownloadHistory::IsNewLink(const QString& address) {
    if (Lines().FoundIn(address)) {
        return false;
    }
    return !address.contains(QLatin1String(kAdvertisingMarker));
}

// The file's lines; none when there is no file or it cannot be read (a
// folder, no access).
const SubstringSet& DownloadHistory::Lines() {
    // Taken before the read: a change during the read shows at the next call.
    const std::optional<storage::FileIdentity> identity = storage::IdentityOf(encodedPath_);
    if (identity && loaded_ == identity) {
        return lines_;
    }
    // The old lines go first: kept while the new ones are read, they would
    // double the peak.
    loaded_.reset();
    lines_ = SubstringSet();
    if (!identity) {
        return lines_;
    }
    // In the character sets of locales a line decodes to no more units than
    // it has bytes, and its line end makes room for the unit that ends it in
    // the set; only a last line without one needs a unit more.
    SubstringSet::Builder builder(qsizetype(identity->size) + 1);
    if (AddLines(encodedPath_, builder)) {
        lines_ = std::move(builder).Build();
        loaded_ = identity;
    }
    return lines_;
}

}  // namespace crawl
