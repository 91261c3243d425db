#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/error.h"

namespace kivo::platform {

// What the manager's keeper waits for without waking in between: the end of a process, a new
// link or address of the system's network, a wake-up from another thread, or a time limit,
// which counts the time the machine spent suspended.
class SystemWatch {
 public:
  enum class Woke { processEnded, networkChanged, wokenUp, timedOut };

  struct Wait {
    uint32_t processId = 0;  // none when 0
    bool network = false;
    std::optional<std::chrono::milliseconds> limit;
  };

  // Changes of links whose names begin with `ignoredLinks` (the tunnel's own) do not count.
  static Result<std::unique_ptr<SystemWatch>> create(std::string ignoredLinks);
  virtual ~SystemWatch() = default;

  // Changes of the network from before the call do not count.
  virtual Woke wait(const Wait& what) = 0;
  // From any thread: the wait under way, or else the next one, returns at once.
  virtual void wakeUp() = 0;
};

}  // namespace kivo::platform
