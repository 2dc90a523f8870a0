#pragma once

#include <cstdint>
#include <functional>
#include <limits>

namespace platform {

// Runs the events that are pending now, then returns; handlers of timers,
// clicks and transfers may therefore run inside the caller. Events posted
// inside the program always run; sockets and timers are looked at unless the
// previous look was less than 100 microseconds ago.
void Yield();

inline constexpr std::uint32_t kWaitForever = std::numeric_limits<std::uint32_t>::max();

// Blocks until at least one event has arrived and run, or `maxMs` passed.
// For loops that found nothing to do in a pass: they sleep instead of spinning.
void WaitForNextEvent(std::uint32_t maxMs);

// Runs the event loop until `done` returns true, sleeping only while no event
// is pending; `done` is looked at after every batch of events and at least
// every 10 ms. Gives up after `timeoutMs` and returns whether `done` held.
bool WaitUntil(const std::function<bool()>& done, std::uint32_t timeoutMs = kWaitForever);

// Marks the program as ending (its window closed, ぷろぐらむを終了, SIGTERM).
// From then on Yield and WaitForNextEvent run nothing and WaitUntil returns
// at once, so that every wait nested in a handler unwinds instead of carrying
// on scans and downloads for a program that is gone; loops and handlers that
// would start new work look at ShuttingDown() and end. It cannot be undone.
void BeginShutdown();
bool ShuttingDown();

}  // namespace platform
