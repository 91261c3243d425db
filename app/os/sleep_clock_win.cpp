#include "os/sleep_clock.h"

#include <windows.h>

namespace kivo {

// The tick count goes on through a sleep; the unbiased interrupt time (100 ns units) does not.
std::chrono::milliseconds timeAsleep() {
  ULONGLONG awake = 0;
  QueryUnbiasedInterruptTime(&awake);
  const ULONGLONG total = GetTickCount64();
  const auto asleep = static_cast<long long>(total) - static_cast<long long>(awake / 10000);
  return std::chrono::milliseconds(asleep > 0 ? asleep : 0);
}

}  // namespace kivo
