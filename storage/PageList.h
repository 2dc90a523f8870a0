#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "storage/SettledRead.h"
#include "storage/WriteFailures.h"

namespace storage {

// The page list file AppFolder + "config.txt": one registered page name per
// line, in registration order. Every rewrite puts one more CR LF behind the
// text, so empty lines accumulate; readers skip them. Rewrites are
// read-modify-writes as in SettingsFile: made again from a fresh read when
// the file changed before the rename, never from a half-saved file, and
// through a symbolic link to the file it names.
class PageList {
  public:
    explicit PageList(const QString& appFolder);

    QString Path() const;

    // "GET": the file's lines, each followed by CR LF (empty when there is no
    // file). "WRITE": the file becomes `text`. "NEW": `text` is appended as a
    // line. "REP": every line equal to `from` becomes `to`. Each rewrite ends
    // the file with one more CR LF; every word but "GET" returns "".
    // A name with a line break is refused, so one name never becomes two.
    QString AccessPageList(const QString& from, const QString& to, const QString& word,
                           const QString& text) const;

    // Drops every line equal to `name` and rewrites the file as "WRITE" with
    // the remaining lines would: each line followed by CR LF, then one more
    // CR LF. Unlike a "GET" then "WRITE", it works on the file's bytes, as
    // "REP" does: a line it keeps keeps its bytes, also when they are no text
    // in the locale's character set (a list brought over from a machine with
    // another code page). A line is compared with the name's bytes in the
    // locale's character set. A missing file reads as empty (the rewrite then
    // creates it); a file that cannot be read is left alone. False when the
    // file was not rewritten.
    bool RemoveLines(const QString& name) const;

    // Told when a rewrite failed (the file's path and the reason), once until
    // a later rewrite succeeds.
    void SetFailureReport(WriteFailures::Report report) { writes_.SetReport(std::move(report)); }

  private:
    // Rewrites the file with what `change` makes of its bytes (empty when
    // there is no file), followed by one more CR LF; false when not stored.
    bool Rewrite(const std::function<QByteArray(const QByteArray&)>& change) const;

    QString appFolder_;
    WriteFailures writes_;
    mutable SettledReader reader_;
};

}  // namespace storage
