#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "crawl/SubstringSet.h"
#include "storage/FileIdentity.h"
#include "storage/PathProbe.h"

namespace crawl {

// The download history: "down.txt" in the program's folder, one address or
// part of one per line, kept by the user; the program adds to it only when
// asked to remember what it saved.
class DownloadHistory {
  public:
    explicit DownloadHistory(const QString& appFolder);

    QString Path() const { return path_; }

    // False when the address contains a line of the file (double quotes in a
    // line ignored, empty lines skipped) or the advertising marker "a8". A
    // last line without a line end counts too, unless it opens a quote that
    // it never closes: that is a line of the program's cut short.
    //
    // The lines are kept between calls only while the file stays the same
    // file of the same size and times, so every change counts at the next call.
    bool IsNewLink(const QString& address);

    // Appends `address` to the file as one line, in double quotes and ended
    // by CR LF, with one write that never touches the lines before it (a file
    // whose last line has no end gets one first; a line of the program's cut
    // short is replaced). A line that cannot be written whole is cut off
    // again, so the file is as it was. When the file was still the
    // one whose lines are kept, the line joins them without a new read;
    // otherwise the next call reads the file again. False, with the reason in
    // `error`, when the line could not be written whole, or not at all because
    // read back it would not match the address (a quote, a line break or a
    // character that the locale's character set lacks).
    bool Remember(const QString& address, QString* error = nullptr);

  private:
    // Reads the file again unless the kept lines are still its lines.
    void Refresh();
    void Clear();
    void KeepAppended(QStringView line);
    bool Empty() const;

    QString path_;
    QByteArray encodedPath_;
    storage::PathProbe probe_;  // looked at for every link
    // The state of the file that the kept lines are; nothing when there was
    // no file or it could not be read.
    std::optional<storage::FileIdentity> loaded_;
    SubstringSet read_;  // the lines read from the file
    // The lines appended since it was read, in sets of falling size: each new
    // line is a set of its own, and a set is merged into the one before it
    // once it is as large, so a line is merged again only when its set has
    // doubled. Once they hold as many lines as were read, the file is read
    // again instead.
    std::vector<SubstringSet> appended_;
    qsizetype appendedLines_ = 0;
};

}  // namespace crawl
