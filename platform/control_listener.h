#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/control_connection.h"
#include "platform/error.h"

namespace kivo::platform {

// The service's end of the control channel: only the system, administrators and local users
// may reach it, remote peers never. Closed when destroyed.
class ControlListener {
 public:
  // Fails when another listener of the channel exists.
  static Result<std::unique_ptr<ControlListener>> create();

  ControlListener(const ControlListener&) = delete;
  ControlListener& operator=(const ControlListener&) = delete;
  ~ControlListener();

  // Waits for the next connection; fails once the listener is closed.
  Result<ControlConnection> accept();
  // Makes a waiting accept fail, and every later one; callable from any thread. Connections
  // already accepted go on.
  void close();

 private:
  ControlListener(std::filesystem::path path, intptr_t socket, intptr_t wake, intptr_t lock);

  std::filesystem::path _path;
  intptr_t _socket;
  intptr_t _wake;
  intptr_t _lock;
};

}  // namespace kivo::platform
