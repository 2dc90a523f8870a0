#include "crawl/DownloadHistory.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/core/LocaleText.h"
#include "storage/AppFolder.h"
#include "storage/FileHelpers.h"
#include "storage/TextLines.h"

namespace crawl {

namespace {

constexpr char kAdvertisingMarker[] = "a8";
constexpr qsizetype kPieceBytes = 1 << 20;

// What a line of the file's bytes holds for the search.
QString LineText(QByteArrayView bytes) {
    QString line = platform::FromLocal(bytes);
    line.remove(u'"');
    return line;
}

// The program appends `"address"` CR LF. A last line that opens a quote and
// ends before closing it is such a line cut short (a full disk, a program
// killed midway): read as a line, it would match every address that begins
// like its piece. A line the user wrote, quoted or not, ends otherwise.
bool IsCutAppend(QByteArrayView line) {
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return line.startsWith('"') && (line.size() == 1 || !line.endsWith('"'));
}

// The last line of a file of `size` bytes when it has no line end (nothing
// when it has one, or the file could not be read).
QByteArray UnendedLastLine(int fd, qint64 size) {
    QByteArray line;
    char chunk[4096];
    for (qint64 end = size; end > 0;) {
        const qint64 begin = std::max<qint64>(0, end - qint64(sizeof chunk));
        if (::pread(fd, chunk, std::size_t(end - begin), begin) != end - begin) {
            return {};
        }
        const QByteArrayView bytes(chunk, end - begin);
        const qsizetype lf = bytes.lastIndexOf('\n');
        line.prepend(bytes.sliced(lf + 1));
        if (lf >= 0) {
            break;
        }
        end = begin;
    }
    return line;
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
            const QByteArrayView text = bytes.sliced(span.begin, span.end - span.begin);
            if (span.next > span.end) {
                builder.Add(LineText(text));
                begin = span.next;
            } else if (n == 0 && !IsCutAppend(text)) {
                builder.Add(LineText(text.endsWith('\r') ? text.chopped(1) : text));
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
      encodedPath_(QFile::encodeName(path_)),
      probe_(encodedPath_) {}

bool DownloadHistory::IsNewLink(const QString& address) {
    Refresh();
    if (read_.FoundIn(address)) {
        return false;
    }
    for (const SubstringSet& lines : appended_) {
        if (lines.FoundIn(address)) {
            return false;
        }
    }
    return !address.contains(QLatin1String(kAdvertisingMarker));
}

// No lines when there is no file or it cannot be read (a folder, no access).
void DownloadHistory::Refresh() {
    // Taken before the read: a change during the read shows at the next call.
    const std::optional<storage::FileIdentity> identity = probe_.Identity();
    if (identity && loaded_ == identity) {
        return;
    }
    // The old lines go first: kept while the new ones are read, they would
    // double the peak.
    Clear();
    if (!identity) {
        return;
    }
    // In the character sets of locales a line decodes to no more units than
    // it has bytes, and its line end makes room for the unit that ends it in
    // the set; only a last line without one needs a unit more.
    SubstringSet::Builder builder(qsizetype(identity->size) + 1);
    if (AddLines(encodedPath_, builder)) {
        read_ = std::move(builder).Build();
        loaded_ = identity;
    }
}

void DownloadHistory::Clear() {
    loaded_.reset();
    read_ = SubstringSet();
    appended_.clear();
    appendedLines_ = 0;
}

bool DownloadHistory::Empty() const {
    return read_.Size() == 0 && appended_.empty();
}

bool DownloadHistory::Remember(const QString& address, QString* error) {
    const auto fail = [error](const QString& reason) {
        if (error) {
            *error = reason;
        }
        return false;
    };
    const QByteArray line = '"' + platform::ToLocal(address) + '"';
    // A line read back must match the address: one that holds a quote, a line
    // break or a character of no place in the locale's character set would not.
    const QString lineText = LineText(line);
    if (storage::HasLineBreak(line) || lineText.isEmpty() || !address.contains(lineText)) {
        return fail(QStringLiteral("このアドレスは1行に書けません"));
    }
    const int fd = ::open(encodedPath_.constData(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    const std::optional<storage::FileIdentity> before = storage::IdentityOf(fd);
    // The kept lines are the file's when it is the state they were read from
    // or appended to; an empty file has no lines, as an empty set has none.
    const bool kept = before && (before == loaded_ || (before->size == 0 && Empty()));

    QByteArray bytes = line + storage::kCrLf;
    qint64 start = before ? before->size : 0;  // where the line goes
    const QByteArray lastLine = start > 0 ? UnendedLastLine(fd, start) : QByteArray();
    if (IsCutAppend(lastLine)) {
        // Ended by this line's CR LF it would be a line like any other.
        start -= lastLine.size();
        if (::ftruncate(fd, start) != 0) {
            const int number = errno;
            ::close(fd);
            return fail(QString::fromLocal8Bit(std::strerror(number)));
        }
    } else if (!lastLine.isEmpty()) {
        // Else the line would join the user's last one.
        bytes.prepend(lastLine.endsWith('\r') ? "\n" : storage::kCrLf);
    }
    // O_APPEND puts each write at the end as it is then, so a line written by
    // another program meanwhile is not overwritten.
    const int failure = storage::WriteAll(fd, bytes.constData(), std::size_t(bytes.size()));
    QString reason = failure != 0 ? QString::fromLocal8Bit(std::strerror(failure)) : QString();
    const std::optional<storage::FileIdentity> after = storage::IdentityOf(fd);
    // What was written of a line cut short goes again. A file that grew by
    // more than the line holds another program's line too, and is left as
    // it is: the cut piece is then ignored when the file is read.
    if (failure != 0 && after && after->size > start && after->size < start + bytes.size()) {
        ::ftruncate(fd, start);
    }
    if (::close(fd) != 0 && reason.isEmpty()) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!reason.isEmpty()) {
        return fail(reason);  // the file changed: the next call reads it again
    }
    // Another program's line written meanwhile would be missing from them.
    if (kept && after && after->size == start + bytes.size()) {
        loaded_ = after;
        KeepAppended(lineText);
    }
    return true;
}

void DownloadHistory::KeepAppended(QStringView line) {
    // A fresh read costs about as much as all the merges of the lines read
    // so far; once as many lines were appended as read, that is the cheaper.
    if (appendedLines_ + 1 > read_.Size()) {
        loaded_.reset();
        return;
    }
    SubstringSet::Builder single(line.size() + 1);
    single.Add(line);
    appended_.push_back(std::move(single).Build());
    ++appendedLines_;
    while (appended_.size() >= 2 &&
           appended_[appended_.size() - 2].Size() <= appended_.back().Size()) {
        SubstringSet::Builder merged(appended_[appended_.size() - 2].Units() +
                                     appended_.back().Units());
        merged.Add(appended_[appended_.size() - 2]);
        merged.Add(appended_.back());
        appended_.pop_back();
        appended_.back() = std::move(merged).Build();
    }
}

}  // namespace crawl
