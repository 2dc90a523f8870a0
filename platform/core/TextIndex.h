#pragma once

#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform {

// A hash index of texts that its owner keeps elsewhere. For each text it
// holds only the number the owner gave it (never 0), 4 bytes a slot in one
// open-addressing table, and reads texts back through the owner
// (`textOf(number)`): to compare them with the one looked for, and to hash
// them again when a slot's home is needed (growing, removing).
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
        for (std::size_t i = Home(text);; i = (i + 1) & Mask()) {
            const std::uint32_t number = slots_[i];
            if (number == 0 || textOf(number) == text) {
                return number;
            }
        }
    }

    // The number held for `text`; when there is none, `number` is held for
    // it from now on and returned.
    template <class TextOf>
    std::uint32_t FindOrAdd(QStringView text, std::uint32_t number, TextOf textOf) {
        Reserve(size_ + 1, textOf);
        std::size_t i = Home(text);
        for (; slots_[i] != 0; i = (i + 1) & Mask()) {
            if (textOf(slots_[i]) == text) {
                return slots_[i];
            }
        }
        slots_[i] = number;
        ++size_;
        return number;
    }

    // Forgets `number`, held for `text`.
    template <class TextOf>
    void Remove(QStringView text, std::uint32_t number, TextOf textOf) {
        if (slots_.empty()) {
            return;
        }
        std::size_t hole = Home(text);
        for (; slots_[hole] != number; hole = (hole + 1) & Mask()) {
            if (slots_[hole] == 0) {
                return;
            }
        }
        --size_;
        // Moves back into the hole each later slot of the run that could not
        // be found past it: one whose first choice lies at or before the hole.
        for (std::size_t next = (hole + 1) & Mask(); slots_[next] != 0;
             next = (next + 1) & Mask()) {
            const std::size_t home = Home(textOf(slots_[next]));
            if (((next - home) & Mask()) >= ((next - hole) & Mask())) {
                slots_[hole] = slots_[next];
                hole = next;
            }
        }
        slots_[hole] = 0;
    }

    // Makes room for `count` texts in all.
    template <class TextOf>
    void Reserve(std::size_t count, TextOf textOf) {
        if (count * 4 <= slots_.size() * 3) {
            return;
        }
        std::size_t capacity = 16;
        while (capacity * 3 < count * 4) {
            capacity *= 2;
        }
        std::vector<std::uint32_t> old =
            std::exchange(slots_, std::vector<std::uint32_t>(capacity));
        for (const std::uint32_t number : old) {
            if (number != 0) {
                std::size_t i = Home(textOf(number));
                while (slots_[i] != 0) {
                    i = (i + 1) & Mask();
                }
                slots_[i] = number;
            }
        }
    }

    // Forgets every text and gives the table's memory back.
    void Clear();

  private:
    std::size_t Mask() const { return slots_.size() - 1; }
    std::size_t Home(QStringView text) const { return hash_(text) & Mask(); }

    Hash hash_;
    // A power of two in size, at most three quarters full; 0 is a free slot.
    std::vector<std::uint32_t> slots_;
    std::size_t size_ = 0;
};

}  // namespace platform
