#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/control_connection.h"
#include "platform/error.h"

namespace kivo::platform {

class PipeOperation;

// The service's end of the control channel: local callers only, remote peers never; which
// callers it serves, each accepted connection tells (ControlConnection::checkCaller). Closed
// when destroyed.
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
  bool closed() const { return _closed; }

 private:
  ControlListener(std::filesystem::path path, intptr_t socket, intptr_t wake, intptr_t lock);
  bool _waitReplacingForNewPeople(PipeOperation& operation);

  std::filesystem::path _path;
  intptr_t _socket;
  intptr_t _wake;
  intptr_t _lock;
  std::atomic<bool> _closed = false;
  // Windows: whom the waiting instance's access list lets in besides the system and
  // administrators.
  std::vector<std::string> _people;
};

}  // namespace kivo::platform
