#include "common/service_helpers.h"

#include <chrono>
#include <thread>

namespace kivo::common {

namespace {

using platform::ServiceState;
using namespace std::chrono_literals;

constexpr int _createTries = 20;
constexpr int _stopPolls = 60;
constexpr auto _pause = 250ms;

}  // namespace

Result<std::unique_ptr<platform::Service>> createServiceRetrying(
    platform::ServiceManager& manager, const std::function<platform::ServiceRecord()>& makeRecord) {
  auto service = manager.createService(makeRecord());
  for (int tried = 1; !service.ok(); ++tried) {
    std::this_thread::sleep_for(_pause);
    if (tried == _createTries) return service.error();
    service = manager.createService(makeRecord());
  }
  return service;
}

MaybeError removeService(platform::ServiceManager& manager, const std::string& name) {
  auto service = manager.openService(name);
  if (!service.ok()) return std::nullopt;
  auto& handle = *service.value();
  auto status = handle.status();
  if (status.ok() && status.value().state != ServiceState::stopped) {
    bool stopSent = !handle.stop();
    for (int poll = 0; poll < _stopPolls; ++poll) {
      status = handle.status();
      if (!status.ok() || status.value().state == ServiceState::stopped) break;
      // A service still starting refuses the stop; it gets it once it can take it, or it
      // would run on, marked for deletion, and hold the name.
      if (!stopSent && status.value().acceptsStop) stopSent = !handle.stop();
      std::this_thread::sleep_for(_pause);
    }
  }
  // A service still stopping is marked for deletion and goes when it stops.
  return handle.remove();
}

}  // namespace kivo::common
