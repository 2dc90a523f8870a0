/*
 * Cuts the steady clock's milliseconds to their low 32 bits; setting the system time does not move
 * it.
 */
#include "platform/core/Tick.h"

#include <chrono>

namespace platform {

std::uint32_t GetTickCount() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<std::uint32_t>(ms);
}

}  // namespace platform
