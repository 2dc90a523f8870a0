#pragma once

#include <functional>

namespace platform {

// Runs `then` from the event loop when SIGINT or SIGTERM arrives. The handler
// is reset as it runs, so a second signal ends the process even if the first
// was never looked at. Call once, with the application object in place.
void OnTerminationSignals(std::function<void()> then);

}  // namespace platform
