#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "crawl/SubstringSet.h"
#include "storage/FileIdentity.h"

namespace crawl {

// The download history: "down.txt" in the program's folder, one address or
// part of one per line, kept by the user; the program only reads it.
class DownloadHistory {
  public:
    explicit DownloadHistory(const QString& appFolder);

    QString Path() const { return path_; }

    // False when the address contains a line of the file (double quotes in a
    // line ignored, empty lines skipped) or the advertising marker "a8".
    //
    // The lines are kept between calls only while the file stays the same
    // file of the same size and times, so every change counts at the next call.
    bool IsNewLink(const QString& address);

  private:
    const SubstringSet& Lines();

    QString path_;
    QByteArray encodedPath_;  // looked at for every link
    std::optional<storage::FileIdentity> loaded_;
    SubstringSet lines_;
};

}  // namespace crawl
