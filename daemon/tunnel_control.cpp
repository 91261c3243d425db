#include "daemon/tunnel_control.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "daemon/device_key.h"
#include "daemon/service_confinement.h"
#include "platform/command_line.h"
#include "platform/library.h"
#include "platform/system_folders.h"
#include "platform/text_encoding.h"

namespace kivo::daemon {

namespace {

using platform::ServiceState;
using namespace std::chrono_literals;

constexpr int _createTries = 20;
constexpr int _stopPolls = 60;
constexpr auto _pause = 250ms;

}  // namespace

std::filesystem::path tunnelConfigPath() {
  return dataDir() / "kivo.conf";
}

platform::ServiceRecord tunnelServiceRecord() {
  const auto host = exeDir() / platform::executableFileName("kivo-tunnel");
  return {
      .name = tunnelServiceName,
      .displayName = "Kivo tunnel",
      .description = "Carries this PC's traffic through Kivo.",
      .startType = platform::StartType::demand,
      .dependencies = {"Nsi", "TcpIp"},
      .sidType = platform::SidType::unrestricted,
      .commandLine = platform::joinCommandLine(
          {platform::pathToUtf8(host), "/service", platform::pathToUtf8(tunnelConfigPath())}),
      .confinement = tunnelConfinement(),
  };
}

namespace {

// Looked for where kivo-tunnel loads the tunnel library from, and that library its adapter's.
bool _loadable(const std::string& library) {
  std::error_code ignored;
  return std::filesystem::exists(exeDir() / library, ignored) ||
         std::filesystem::exists(platform::systemLibraryFolder() / library, ignored);
}

}  // namespace

MaybeError tunnelLibraryPresent() {
  const auto library = platform::Library::fileNameOf("tunnel");
  if (!_loadable(library)) {
    return Error{"the tunnel library " + library + " is missing; reinstall Kivo"};
  }
  const auto adapters = platform::Library::adapterLibraryFileNames();
  if (adapters.empty() || std::ranges::any_of(adapters, _loadable)) return std::nullopt;
  std::string names;
  for (const auto& adapter : adapters) names += (names.empty() ? "" : " or ") + adapter;
  return Error{"the network adapter library " + names + " is missing; reinstall Kivo"};
}

MaybeError startTunnelService() {
  auto manager = platform::openServiceManager();
  if (!manager.ok()) return manager.error();
  if (auto error = removeService(*manager.value(), tunnelServiceName)) return error;
  auto service = createServiceRetrying(*manager.value(), tunnelServiceRecord);
  if (!service.ok()) return service.error();
  return service.value()->start();
}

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

}  // namespace kivo::daemon
