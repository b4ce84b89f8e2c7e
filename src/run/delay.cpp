/*
 * Lets the front end handle its waiting events first, then sleeps only for a positive delay.
 */
#include "run/delay.h"

#include <chrono>
#include <thread>

namespace kvx {

void Delay(RunFrontEnd& front, std::int32_t milliseconds) {
  front.PumpEvents();
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace kvx
