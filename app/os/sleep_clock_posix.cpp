#include "os/sleep_clock.h"

#include <time.h>

namespace kivo {

namespace {

std::chrono::nanoseconds read(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

// The boot clock counts suspended time, the monotonic one does not; neither follows changes
// of the wall clock.
std::chrono::milliseconds timeAsleep() {
  const std::chrono::nanoseconds monotonic = read(CLOCK_MONOTONIC);
  const std::chrono::nanoseconds boot = read(CLOCK_BOOTTIME);
  return std::chrono::duration_cast<std::chrono::milliseconds>(boot - monotonic);
}

}  // namespace kivo
