#include "crawl/DownloadHistory.h"

#include <sys/stat.h>

#include <QFile>

#include "platform/LocaleText.h"
#include "storage/AppFolder.h"
#include "storage/FileHelpers.h"
#include "storage/TextLines.h"

namespace crawl {

namespace {

constexpr char kAdvertisingMarker[] = "a8";

long long Nanoseconds(const timespec& time) {
    return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

}  // namespace

DownloadHistory::DownloadHistory(const QString& appFolder)
    : path_(storage::AppFolderFrom(appFolder) + "down.txt") {}

bool DownloadHistory::IsNewLink(const QString& address) {
    if (Lines().FoundIn(address)) {
        return false;
    }
    return !address.contains(QLatin1String(kAdvertisingMarker));
}

// The file's lines; none when there is no file or it cannot be read (a
// folder, no access).
const SubstringSet& DownloadHistory::Lines() {
    const auto forget = [this]() -> const SubstringSet& {
        loaded_.reset();
        lines_ = SubstringSet();
        return lines_;
    };
    struct stat info {};
    if (::stat(QFile::encodeName(path_).constData(), &info) != 0) {
        return forget();
    }
    // Taken before the read: a change during the read shows at the next call.
    const FileIdentity identity{info.st_dev, info.st_ino, info.st_size, Nanoseconds(info.st_mtim),
                                Nanoseconds(info.st_ctim)};
    if (loaded_ == identity) {
        return lines_;
    }
    QByteArray bytes;
    if (storage::ReadFileBytes(path_, bytes) != storage::ReadResult::Read) {
        return forget();
    }
    QStringList lines;
    for (const storage::LineSpan& span : storage::SplitLineSpans(bytes)) {
        QString line =
            platform::FromLocal(QByteArrayView(bytes).sliced(span.begin, span.end - span.begin));
        storage::ReplaceAll(line, "\"", "");
        lines.append(line);
    }
    lines_ = SubstringSet(std::move(lines));
    loaded_ = identity;
    return lines_;
}

}  // namespace crawl
