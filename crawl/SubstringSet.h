#pragma once

#include <QString>
#include <QStringView>
#include <vector>

namespace crawl {

// A set of lines that tells whether a text contains any of them (exact and
// case-sensitive, code unit by code unit).
//
// Built for a million lines and more, so it costs little beyond the lines'
// own units: they lie end to end in one buffer, each followed by a line feed,
// and an index orders them by content. A line that starts with another line
// of the set is left out, since a text that contains it contains the shorter
// one too. Then no line is a prefix of another, and of the lines that sort
// before the rest of a text from some position on, only the last one can
// start there.
class SubstringSet {
  public:
    // Collects the lines, then orders them once.
    class Builder {
      public:
        // `units`: how many code units the lines hold in all, at most; the
        // buffer is reserved once so that it is never copied while it grows.
        explicit Builder(qsizetype units = 0);

        // An empty line is left out: every text would contain it. A line
        // holds no line feed.
        void Add(QStringView line);
        // Every line of `set`: how two sets become one.
        void Add(const SubstringSet& set);

        SubstringSet Build() &&;

      private:
        QString units_;
        std::vector<qsizetype> starts_;
    };

    SubstringSet() = default;

    // Whether some line of the set occurs in `text`.
    bool FoundIn(QStringView text) const;

    // How many lines the set keeps (a line that starts with another is not
    // kept).
    qsizetype Size() const { return qsizetype(sorted_.size()); }
    // How many code units its lines hold, each with the unit that ends it.
    qsizetype Units() const { return units_.size(); }

  private:
    // Whether one of the lines of sorted_[first, last), which all start with
    // text[0], starts `text`.
    bool OneStarts(qsizetype first, qsizetype last, QStringView text) const;

    QString units_;                  // the lines, each followed by a line feed
    std::vector<qsizetype> sorted_;  // where the lines start, by content
    // sorted_[byFirstUnit_[u - f], byFirstUnit_[u - f + 1]): the lines that
    // start with unit u, for f = lowestFirstUnit_ and every u from there to
    // the highest first unit of a line; empty when the set is. Lines of
    // addresses all start alike, so a set of them, small or large, needs
    // only a few entries.
    char16_t lowestFirstUnit_ = 0;
    std::vector<qsizetype> byFirstUnit_;
};

}  // namespace crawl
