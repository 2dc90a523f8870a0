#pragma once

#include <QByteArray>
#include <optional>

namespace platform {

// The largest decompressed size accepted; no browser session comes near it.
inline constexpr qsizetype kMozLz4MaxSize = qsizetype{256} * 1024 * 1024;

// Decompresses a "mozLz40\0" file: magic, 4-byte little-endian decompressed size, LZ4 block.
// Nothing when the magic is wrong, the size is out of bounds or the block does not decode to
// exactly that size.
std::optional<QByteArray> DecodeMozLz4(const QByteArray& file);

}  // namespace platform
