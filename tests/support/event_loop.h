#pragma once

#include <chrono>
#include <functional>

namespace kivo::test {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds or `limit` passes; returns whether it held.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);

// Runs the event loop for `span`.
void runFor(std::chrono::milliseconds span);

}  // namespace kivo::test
