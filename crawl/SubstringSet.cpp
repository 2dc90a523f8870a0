#include "crawl/SubstringSet.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace crawl {

namespace {

constexpr char16_t kEnd = u'\n';
constexpr int kLanes = 4;  // units compared at once while sorting

const char16_t* UnitsOf(const QString& text) {
    return reinterpret_cast<const char16_t*>(text.constData());
}

// Orders lines by content; a line sorts before the longer lines it starts.
// Compares four units at a time, which may read up to three units past the
// end of the last line.
bool LineBefore(const char16_t* a, const char16_t* b) {
    constexpr std::uint64_t kLaneLow = 0x0001000100010001;
    constexpr std::uint64_t kLaneHigh = 0x8000800080008000;
    for (;; a += kLanes, b += kLanes) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        const std::uint64_t ends = x ^ (kLaneLow * kEnd);
        const std::uint64_t endLanes = (ends - kLaneLow) & ~ends & kLaneHigh;
        if (x == y && endLanes == 0) {
            continue;
        }
        // The lowest lane set by this test is exact; higher ones may not be.
        const int end = endLanes == 0 ? kLanes : std::countr_zero(endLanes) / 16;
        const int differ = x == y ? kLanes : std::countr_zero(x ^ y) / 16;
        if (end < differ) {
            return false;  // equal lines
        }
        return a[differ] == kEnd || (b[differ] != kEnd && a[differ] < b[differ]);
    }
}

bool LineStarts(const char16_t* line, const char16_t* other) {
    for (; *line != kEnd; ++line, ++other) {
        if (*line != *other) {
            return false;
        }
    }
    return true;
}

// Moves the lines that `starts` still names to the front of the buffer,
// keeping their order there, so that the others' units can be freed.
void DropUnnamedLines(QString& units, std::vector<qsizetype>& starts) {
    std::vector<qsizetype> byPosition(starts.size());
    std::iota(byPosition.begin(), byPosition.end(), 0);
    std::sort(byPosition.begin(), byPosition.end(),
              [&starts](qsizetype a, qsizetype b) { return starts[a] < starts[b]; });
    char16_t* data = reinterpret_cast<char16_t*>(units.data());
    qsizetype end = 0;
    for (const qsizetype i : byPosition) {
        const qsizetype length = units.indexOf(QChar(kEnd), starts[i]) + 1 - starts[i];
        std::memmove(data + end, data + starts[i], std::size_t(length) * sizeof(char16_t));
        starts[i] = end;
        end += length;
    }
    units.truncate(end);
}

}  // namespace

SubstringSet::Builder::Builder(qsizetype units) {
    units_.reserve(units + kLanes - 1);
}

void SubstringSet::Builder::Add(QStringView line) {
    if (line.isEmpty()) {
        return;
    }
    starts_.push_back(units_.size());
    units_.append(line);
    units_.append(QChar(kEnd));
}

void SubstringSet::Builder::Add(const SubstringSet& set) {
    // The set's buffer holds exactly its kept lines, each with its end.
    starts_.reserve(starts_.size() + set.sorted_.size());
    for (qsizetype start = 0; start < set.units_.size();) {
        starts_.push_back(units_.size() + start);
        start = set.units_.indexOf(QChar(kEnd), start) + 1;
    }
    units_.append(set.units_);
}

SubstringSet SubstringSet::Builder::Build() && {
    SubstringSet set;
    if (starts_.empty()) {
        return set;
    }
    units_.append(QString(kLanes - 1, QChar(kEnd)));  // what LineBefore may read past the end
    const char16_t* units = UnitsOf(units_);
    std::sort(starts_.begin(), starts_.end(),
              [units](qsizetype a, qsizetype b) { return LineBefore(units + a, units + b); });
    units_.chop(kLanes - 1);
    // In this order the lines that a line starts follow it directly, and
    // those a left-out line starts are started by the line kept before them.
    std::size_t kept = 1;
    for (std::size_t i = 1; i < starts_.size(); ++i) {
        if (!LineStarts(units + starts_[kept - 1], units + starts_[i])) {
            starts_[kept++] = starts_[i];
        }
    }
    if (kept < starts_.size()) {
        starts_.resize(kept);
        DropUnnamedLines(units_, starts_);
    }
    units_.squeeze();
    starts_.shrink_to_fit();

    set.units_ = std::move(units_);
    set.sorted_ = std::move(starts_);
    // Sorted by content, the lines are sorted by their first unit.
    set.lowestFirstUnit_ = set.units_[set.sorted_.front()].unicode();
    const char16_t highest = set.units_[set.sorted_.back()].unicode();
    set.byFirstUnit_.assign(highest - set.lowestFirstUnit_ + 2, 0);
    for (const qsizetype start : set.sorted_) {
        ++set.byFirstUnit_[set.units_[start].unicode() - set.lowestFirstUnit_ + 1];
    }
    std::partial_sum(set.byFirstUnit_.begin(), set.byFirstUnit_.end(), set.byFirstUnit_.begin());
    return set;
}

bool SubstringSet::FoundIn(QStringView text) const {
    if (sorted_.empty()) {
        return false;
    }
    const qsizetype indexed = qsizetype(byFirstUnit_.size()) - 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype unit = qsizetype(text[i].unicode()) - lowestFirstUnit_;
        if (unit < 0 || unit >= indexed) {
            continue;  // no line starts with it
        }
        const qsizetype first = byFirstUnit_[unit];
        const qsizetype last = byFirstUnit_[unit + 1];
        if (first != last && OneStarts(first, last, text.sliced(i))) {
            return true;
        }
    }
    return false;
}

// A binary search for the last line that sorts before `text`, the only one
// that can start it. A line between two others shares with `text` all the
// units that both of them share with it, so each comparison begins after
// those.
bool SubstringSet::OneStarts(qsizetype first, qsizetype last, QStringView text) const {
    const char16_t* units = UnitsOf(units_);
    const char16_t* wanted = text.utf16();
    qsizetype below = first - 1;
    qsizetype above = last;
    qsizetype sharedBelow = 1;
    qsizetype sharedAbove = 1;
    while (above - below > 1) {
        const qsizetype middle = below + (above - below) / 2;
        const char16_t* line = units + sorted_[middle];
        qsizetype shared = std::min(sharedBelow, sharedAbove);
        while (line[shared] != kEnd && shared < text.size() && line[shared] == wanted[shared]) {
            ++shared;
        }
        if (line[shared] == kEnd) {
            return true;
        }
        if (shared == text.size() || line[shared] > wanted[shared]) {
            above = middle;
            sharedAbove = shared;
        } else {
            below = middle;
            sharedBelow = shared;
        }
    }
    return false;
}

}  // namespace crawl
