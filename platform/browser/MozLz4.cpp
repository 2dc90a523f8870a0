#include "platform/browser/MozLz4.h"

#include <lz4.h>

#include <QtEndian>
#include <cstring>

namespace platform {

namespace {

constexpr char kMagic[8] = {'m', 'o', 'z', 'L', 'z', '4', '0', '\0'};
constexpr qsizetype kHeaderSize = sizeof kMagic + 4;

// An LZ4 block never decodes to more than 255 times its own size, so a larger size field
// is a lie and is refused before anything is allocated for it.
constexpr qint64 kMaxRatio = 255;

}  // namespace

std::optional<QByteArray> DecodeMozLz4(const QByteArray& file) {
    if (file.size() < kHeaderSize || std::memcmp(file.constData(), kMagic, sizeof kMagic) != 0) {
        return std::nullopt;
    }
    const qint64 size = qFromLittleEndian<quint32>(file.constData() + sizeof kMagic);
    const qint64 blockSize = file.size() - kHeaderSize;
    if (blockSize > LZ4_MAX_INPUT_SIZE || size > kMozLz4MaxSize || size > blockSize * kMaxRatio) {
        return std::nullopt;
    }
    QByteArray decoded(size, Qt::Uninitialized);
    const int written = LZ4_decompress_safe(file.constData() + kHeaderSize, decoded.data(),
                                            static_cast<int>(blockSize), static_cast<int>(size));
    if (written != size) {
        return std::nullopt;
    }
    return decoded;
}

}  // namespace platform
