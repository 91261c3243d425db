#include "daemon/lockdown.h"

namespace kivo::daemon {

// WireGuard's tunnel.dll keeps a firewall of its own; the manager has nothing to add to it.

MaybeError holdLockdown(const std::filesystem::path&) {
  return std::nullopt;
}

MaybeError releaseLockdown(const std::filesystem::path&) {
  return std::nullopt;
}

bool lockdownHeldThisBoot(const std::filesystem::path&) {
  return false;
}

}  // namespace kivo::daemon
