/*
 * Describes the tunnel service and replaces it with a freshly started one. The record ties
 * together the host program beside this executable, the configuration path in the data folder and
 * the confinement. The library check is separate: startTunnelService() does not call it, so a
 * caller wanting its clearer error must ask first.
 */
#include "daemon/tunnel_control.h"

#include <algorithm>

#include "common/service_helpers.h"
#include "daemon/device_key.h"
#include "daemon/service_confinement.h"
#include "platform/command_line.h"
#include "platform/library.h"
#include "platform/system_folders.h"
#include "platform/text_encoding.h"

namespace kivo::daemon {

std::filesystem::path tunnelConfigPath() {
  return dataDir() / "kivo.conf";
}

std::filesystem::path tunnelHostPath() {
  return exeDir() / platform::executableFileName("kivo-tunnel");
}

platform::ServiceRecord tunnelServiceRecord() {
  const auto host = tunnelHostPath();
  // Started on demand only, by startTunnelService() rather than with the system.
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
  // With the error code overload, a failed lookup counts as absent instead of throwing.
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
  // An empty list means no adapter library is needed; otherwise any one of those listed is enough.
  if (adapters.empty() || std::ranges::any_of(adapters, _loadable)) return std::nullopt;
  std::string names;
  // Two names a and b are joined as "a or b".
  for (const auto& adapter : adapters) names += (names.empty() ? "" : " or ") + adapter;
  return Error{"the network adapter library " + names + " is missing; reinstall Kivo"};
}

MaybeError startTunnelService() {
  auto manager = platform::openServiceManager();
  if (!manager.ok()) return manager.error();
  // An old service must go first; if removing it fails, nothing new is created.
  if (auto error = common::removeService(*manager.value(), tunnelServiceName)) return error;
  auto service = common::createServiceRetrying(*manager.value(), tunnelServiceRecord);
  if (!service.ok()) return service.error();
  // If starting fails, the new service stays registered.
  return service.value()->start();
}

}  // namespace kivo::daemon
