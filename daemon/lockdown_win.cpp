#include "daemon/lockdown.h"

namespace kivo::daemon {

// WireGuard's tunnel.dll keeps a firewall of its own; the manager has nothing to add to it.

MaybeError holdLockdown(const std::filesystem::path&, std::string_view, EndpointAddress) {
  return std::nullopt;
}

MaybeError releaseLockdown(const std::filesystem::path&, const std::filesystem::path&) {
  return std::nullopt;
}

}  // namespace kivo::daemon
