#include "platform/core/TextIndex.h"

#include <QHash>
#include <utility>

namespace platform {

std::uint32_t TextIndex::SeededHash(QStringView text) {
    const std::size_t hash = qHash(text, QHashSeed::globalSeed());
    return std::uint32_t(hash ^ (hash >> 32));
}

void TextIndex::Remove(QStringView text, std::uint32_t number) {
    if (slots_.empty()) {
        return;
    }
    std::size_t hole = hash_(text) & Mask();
    for (; slots_[hole].number != number; hole = (hole + 1) & Mask()) {
        if (slots_[hole].number == 0) {
            return;
        }
    }
    --size_;
    // Moves back into the hole each later slot of the run that could not be
    // found past it: one whose first choice lies at or before the hole.
    for (std::size_t next = (hole + 1) & Mask(); slots_[next].number != 0;
         next = (next + 1) & Mask()) {
        const std::size_t home = slots_[next].hash & Mask();
        if (((next - home) & Mask()) >= ((next - hole) & Mask())) {
            slots_[hole] = slots_[next];
            hole = next;
        }
    }
    slots_[hole] = {};
}

void TextIndex::Reserve(std::size_t count) {
    if (count * 4 <= slots_.size() * 3) {
        return;
    }
    std::size_t capacity = 16;
    while (capacity * 3 < count * 4) {
        capacity *= 2;
    }
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
    for (const Slot& slot : old) {
        if (slot.number != 0) {
            std::size_t i = slot.hash & Mask();
            while (slots_[i].number != 0) {
                i = (i + 1) & Mask();
            }
            slots_[i] = slot;
        }
    }
}

void TextIndex::Clear() {
    slots_ = std::vector<Slot>();
    size_ = 0;
}

}  // namespace platform
