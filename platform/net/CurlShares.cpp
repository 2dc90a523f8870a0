#include <array>
#include <mutex>

#include "platform/net/CurlHandles.h"

namespace platform {

namespace {

// One lock per kind of data libcurl shares.
std::array<std::mutex, CURL_LOCK_DATA_LAST> slotShareLocks;

void LockSlotShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    slotShareLocks[std::size_t(data)].lock();
}

void UnlockSlotShare(CURL*, curl_lock_data data, void*) {
    slotShareLocks[std::size_t(data)].unlock();
}

}  // namespace

CurlShare NewBrowserShare() {
    InitCurlOnce();
    CurlShare share(curl_share_init());
    curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return share;
}

CURLSH* SlotShare() {
    // Made once and kept to the program's end: a slot's handle may be
    // cleaned up as late as the static objects.
    static CURLSH* const share = [] {
        InitCurlOnce();
        CURLSH* made = curl_share_init();
        curl_share_setopt(made, CURLSHOPT_LOCKFUNC, &LockSlotShare);
        curl_share_setopt(made, CURLSHOPT_UNLOCKFUNC, &UnlockSlotShare);
        curl_share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        return made;
    }();
    return share;
}

}  // namespace platform
