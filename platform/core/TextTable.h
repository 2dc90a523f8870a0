#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "platform/core/TextIndex.h"

namespace platform {

// The distinct texts of a list's cells, each kept once under a 4-byte number
// with the count of the cells that hold it, and let go with the last of
// them. Number 0 is the null text, held by any number of cells.
class TextTable {
  public:
    TextTable();

    // The number of `text`, taken for one more cell.
    std::uint32_t Acquire(const QString& text);
    // One more cell holds `number`.
    void Use(std::uint32_t number);
    // One cell fewer holds `number`.
    void Release(std::uint32_t number);
    const QString& Text(std::uint32_t number) const { return entries_[number].text; }
    // The number of `text` when a cell holds it, else 0.
    std::uint32_t Find(QStringView text) const;
    // The numbers in use lie below this.
    std::uint32_t End() const { return std::uint32_t(entries_.size()); }
    void Clear();

  private:
    struct Entry {
        QString text;
        std::uint32_t uses = 0;
    };

    auto TextOf() const {
        return [this](std::uint32_t number) { return QStringView(entries_[number].text); };
    }

    std::vector<Entry> entries_;
    // Numbers let go, to be given again.
    std::vector<std::uint32_t> free_;
    TextIndex index_;
};

}  // namespace platform
