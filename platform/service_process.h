#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/service_manager.h"

namespace kivo::platform {

enum class ServiceControl { stop, shutdown, interrogate };

struct ServiceExit {
  bool serviceSpecific = false;
  uint32_t code = 0;
};

// What a service's body sees of the service manager while it runs.
class ServiceSession {
 public:
  virtual ~ServiceSession() = default;

  // Reports the service's state; a running service accepts stop and shutdown.
  virtual void report(ServiceState state) = 0;
  // Waits for the next control; none when the manager will send no more.
  virtual std::optional<ServiceControl> nextControl() = 0;
};

// Runs this process as the service `name`: `body` runs until it returns its exit, which is
// then reported with the stopped state. Fails when the process was not started as that
// service by the service manager.
MaybeError runAsService(const std::string& name,
                        const std::function<ServiceExit(ServiceSession&)>& body);

}  // namespace kivo::platform
