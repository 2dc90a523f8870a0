#pragma once

// Session store files as Firefox-family browsers write them: a magic, the
// size before compression (32 bits, little-endian), then one LZ4 block.

#include <lz4.h>

#include <QByteArray>
#include <QtEndian>

inline QByteArray Lz4Block(const QByteArray& data) {
    QByteArray block(LZ4_compressBound(static_cast<int>(data.size())), Qt::Uninitialized);
    const int size = LZ4_compress_default(data.constData(), block.data(),
                                          static_cast<int>(data.size()), block.size());
    block.truncate(size);
    return block;
}

// A file of `block` whose size field says `sizeField`, true or not.
inline QByteArray MozLz4File(const QByteArray& block, quint32 sizeField) {
    QByteArray file("mozLz40", 8);
    char size[4];
    qToLittleEndian(sizeField, size);
    return file.append(size, 4).append(block);
}

inline QByteArray MozLz4(const QByteArray& payload) {
    return MozLz4File(Lz4Block(payload), static_cast<quint32>(payload.size()));
}
