#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, as a 32-bit count that wraps after
// about 49.7 days.
std::uint32_t GetTickCount();

// Milliseconds from `earlier` to `later`; correct across one wrap of the count.
constexpr std::uint32_t TickDiff(std::uint32_t later, std::uint32_t earlier) {
    return later - earlier;
}

}  // namespace platform
