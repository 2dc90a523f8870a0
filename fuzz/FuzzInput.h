#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstddef>
#include <cstdint>

// A fuzzer's input read as fields: each field runs up to the next NUL byte,
// and the last one is whatever is left. A field therefore never holds a NUL;
// the rest may.
class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), qsizetype(size)) {}

    QByteArray Field() {
        const qsizetype nul = rest_.indexOf('\0');
        const QByteArrayView field = nul < 0 ? rest_ : rest_.first(nul);
        rest_ = nul < 0 ? QByteArrayView() : rest_.sliced(nul + 1);
        return field.toByteArray();
    }

    // The first byte of the next field, 0 for an empty one.
    unsigned char Choice() {
        const QByteArray field = Field();
        return field.isEmpty() ? 0 : static_cast<unsigned char>(field.front());
    }

    QByteArray Rest() {
        const QByteArray rest = rest_.toByteArray();
        rest_ = {};
        return rest;
    }

  private:
    QByteArrayView rest_;
};
