/*
 * Folds Qt's seeded hash into 32 bits, and empties the index by assigning a new vector, as clear()
 * would keep the capacity.
 */
#include "platform/core/TextIndex.h"

#include <QHash>

namespace platform {

std::uint32_t TextIndex::SeededHash(QStringView text) {
    const std::size_t hash = qHash(text, QHashSeed::globalSeed());
    return std::uint32_t(hash ^ (hash >> 32));
}

void TextIndex::Clear() {
    slots_ = std::vector<std::uint32_t>();
    size_ = 0;
}

}  // namespace platform
