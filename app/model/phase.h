#pragma once

namespace kivo {

// Ordered: readers compare phases by index.
enum class Phase { off = 0, connecting = 1, checking = 2, on = 3, disconnecting = 4 };

// Readers group the phases as off, busy and on.
inline bool isBusy(Phase p) {
  return p == Phase::connecting || p == Phase::checking || p == Phase::disconnecting;
}

}  // namespace kivo
