#pragma once

#include <chrono>

namespace kivo {

// How long the machine has been suspended since it started. It grows only across a sleep, so
// a jump between two readings means the machine has just resumed.
std::chrono::milliseconds timeAsleep();

}  // namespace kivo
