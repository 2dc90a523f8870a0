#pragma once

#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// A hash index of texts that its owner keeps elsewhere. For each text it
// holds only a number the owner gave it (never 0) and the text's hash, 8
// bytes a slot in one open-addressing table, and reads a text back through
// the owner (`textOf(number)`) only to tell apart texts of one hash.
class TextIndex {
  public:
    using Hash = std::uint32_t (*)(QStringView text);

    // Qt's hash with the process's seed, so that a page cannot choose texts
    // that all fall on one slot.
    static std::uint32_t SeededHash(QStringView text);

    explicit TextIndex(Hash hash = SeededHash) : hash_(hash) {}

    // The number held for `text`, or 0.
    template <class TextOf>
    std::uint32_t Find(QStringView text, TextOf textOf) const {
        if (slots_.empty()) {
            return 0;
        }
        const std::uint32_t hash = hash_(text);
        for (std::size_t i = hash & Mask();; i = (i + 1) & Mask()) {
            const Slot& slot = slots_[i];
            if (slot.number == 0) {
                return 0;
            }
            if (slot.hash == hash && textOf(slot.number) == text) {
                return slot.number;
            }
        }
    }

    // The number held for `text`; when there is none, `number` is held for
    // it from now on and returned.
    template <class TextOf>
    std::uint32_t FindOrAdd(QStringView text, std::uint32_t number, TextOf textOf) {
        Reserve(size_ + 1);
        const std::uint32_t hash = hash_(text);
        std::size_t i = hash & Mask();
        for (;; i = (i + 1) & Mask()) {
            const Slot& slot = slots_[i];
            if (slot.number == 0) {
                break;
            }
            if (slot.hash == hash && textOf(slot.number) == text) {
                return slot.number;
            }
        }
        slots_[i] = {hash, number};
        ++size_;
        return number;
    }

    // Forgets `number`, held for `text`.
    void Remove(QStringView text, std::uint32_t number);
    // Makes room for `count` texts in all.
    void Reserve(std::size_t count);
    // Forgets every text and gives the table's memory back.
    void Clear();

  private:
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t number = 0;
    };

    std::size_t Mask() const { return slots_.size() - 1; }

    Hash hash_;
    // A power of two in size, at most three quarters full.
    std::vector<Slot> slots_;
    std::size_t size_ = 0;
};

}  // namespace platform
