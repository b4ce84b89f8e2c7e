/*
 * Keeps the front end's event pump in a function-local static and runs it before each sleep.
 */
#include "common/delay.h"

#include <chrono>
#include <thread>
#include <utility>

namespace kvx {
namespace {
std::function<void()>& pump() {
  static std::function<void()> p;
  return p;
}
}  // namespace

void SetDelayPump(std::function<void()> p) { pump() = std::move(p); }

void Delay(std::int32_t milliseconds) {
  // A delay of zero or less only pumps events.
  if (pump()) pump()();
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace kvx
