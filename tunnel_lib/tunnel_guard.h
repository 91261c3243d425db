#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/error.h"

namespace kivo::tunnel {

// Keeps a tunnel's changes from outliving its service. A lock beside the configuration is held
// for the tunnel's life, so a new start waits until the last one is wholly gone; a guardian
// process, forked before any thread starts, holds it too and runs `cleanUp` if the service
// dies without releasing it (kill -9), so the firewall and name servers never stay behind.
class TunnelGuard {
 public:
  static Result<TunnelGuard> start(const std::filesystem::path& lockFile,
                                   const std::function<void()>& cleanUp,
                                   std::chrono::milliseconds wait = std::chrono::seconds(10));
  TunnelGuard(TunnelGuard&& other) noexcept;
  TunnelGuard& operator=(TunnelGuard&&) = delete;
  ~TunnelGuard();

  // The tunnel is down: the guardian ends without doing anything, and the lock is free once
  // it has.
  void release();

 private:
  TunnelGuard(int lock, int toGuardian) : _lock(lock), _toGuardian(toGuardian) {}

  int _lock;
  int _toGuardian;
};

}  // namespace kivo::tunnel
