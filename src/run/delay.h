#pragma once
// Keeps a front end alive inside long loops: lets it handle pending events, then sleeps.

#include <cstdint>

#include "run/run_front_end.h"

namespace kvx {

void Delay(RunFrontEnd& front, std::int32_t milliseconds);

}  // namespace kvx
