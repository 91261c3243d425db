#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/error.h"

namespace kivo::tunnel {

// A userspace WireGuard device: wireguard-go in the foreground, as a child that dies with this
// process (also when it is killed), watched from a thread of its own.
class WireguardProcess {
 public:
  // Starts the device and waits until its control socket answers. `onUnexpectedEnd` runs on
  // the watching thread when the device ends before stop() was called.
  static Result<std::unique_ptr<WireguardProcess>> start(const std::string& interfaceName,
                                                         std::function<void()> onUnexpectedEnd);
  ~WireguardProcess();
  WireguardProcess(const WireguardProcess&) = delete;
  WireguardProcess& operator=(const WireguardProcess&) = delete;

  // Ends the device (its interface goes with it) and waits for it.
  void stop();

 private:
  WireguardProcess(pid_t pid, std::function<void()> onUnexpectedEnd);

  pid_t _pid;
  std::atomic<bool> _stopping{false};
  std::atomic<bool> _ended{false};
  std::thread _watcher;
};

}  // namespace kivo::tunnel
