#pragma once

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace platform {

class CurlMulti;

// Hands the wake-up of a sleeping receiving thread from the thread that asks
// for it to one that is awake anyway. Waking a thread that sleeps costs the
// waker some microseconds (several times more in a virtual machine), and the
// thread of the program's logic, which starts every request, would pay that
// once per file. While transfers are under way, the receiving threads come
// by here every time libcurl has worked for them, and do the wake-ups they
// find; with none under way, or when none came by within a millisecond, the
// thread that asked does them itself.
class WakeRelay {
  public:
    static WakeRelay& Instance();

    // Has `multi`'s thread woken: at once when no transfer is under way, or
    // when the calling thread has no event loop to do it later.
    void Wake(CurlMulti& multi);
    // The wake-ups asked for so far.
    void PassBy();
    // `multi` goes: it is woken no more.
    void Forget(CurlMulti& multi);

    void TransferBegan() { underWay_.fetch_add(1); }
    void TransferEnded() { underWay_.fetch_sub(1); }

  private:
    WakeRelay() = default;
    void ArmFallback();

    std::atomic<int> underWay_{0};
    std::atomic<bool> fallbackArmed_{false};
    std::atomic<bool> anyAsked_{false};  // asked_ holds a multi
    std::mutex mutex_;
    std::vector<CurlMulti*> asked_;
    // Held shared while multis taken from the list are woken.
    std::shared_mutex alive_;
};

}  // namespace platform
