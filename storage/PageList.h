#pragma once

#include <QString>

namespace storage {

// The page list file AppFolder + "config.txt": one registered page name per
// line, in registration order. Every rewrite puts one more CR LF behind the
// text, so empty lines accumulate; readers skip them.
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

  private:
    QString appFolder_;
};

}  // namespace storage
