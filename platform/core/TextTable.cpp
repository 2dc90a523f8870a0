/*
 * Counts the holders of each distinct text: entries own the texts, the index finds their numbers,
 * and released numbers are reused before the entries grow.
 */
#include "platform/core/TextTable.h"

namespace platform {

TextTable::TextTable() : entries_(1) {}

std::uint32_t TextTable::Acquire(const QString& text) {
    if (text.isNull()) {
        return 0;
    }
    // The number a new text would take, so getting it back means the text was not held: with five
    // entries and none free, 5.
    const std::uint32_t unused = free_.empty() ? End() : free_.back();
    const std::uint32_t number = index_.FindOrAdd(text, unused, TextOf());
    if (number == unused) {
        if (free_.empty()) {
            entries_.push_back({text, 0});
        } else {
            free_.pop_back();
            entries_[number].text = text;
        }
    }
    ++entries_[number].uses;
    return number;
}

void TextTable::Use(std::uint32_t number) {
    if (number != 0) {
        ++entries_[number].uses;
    }
}

void TextTable::Release(std::uint32_t number) {
    if (number == 0 || --entries_[number].uses > 0) {
        return;
    }
    // The index reads texts through TextOf, so the entry keeps its text until this returns.
    index_.Remove(entries_[number].text, number, TextOf());
    entries_[number].text = QString();
    free_.push_back(number);
}

std::uint32_t TextTable::Find(QStringView text) const {
    return index_.Find(text, TextOf());
}

void TextTable::Clear() {
    entries_ = std::vector<Entry>(1);
    free_ = std::vector<std::uint32_t>();
    index_.Clear();
}

}  // namespace platform
