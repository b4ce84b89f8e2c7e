#pragma once
// Keeps a front end alive inside long loops: lets it process pending events, then sleeps.

#include <cstdint>
#include <functional>

namespace kvx {

// The front end installs its event pump once; without one, Delay only sleeps.
void SetDelayPump(std::function<void()> pump);
void Delay(std::int32_t milliseconds);

}  // namespace kvx
