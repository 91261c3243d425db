#include "daemon/tunnel_control.h"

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

MaybeError tunnelLibraryPresent() {
  // Looked for where kivo-tunnel loads it from.
  const auto library = platform::Library::fileNameOf("tunnel");
  std::error_code ignored;
  if (std::filesystem::exists(exeDir() / library, ignored) ||
      std::filesystem::exists(platform::systemLibraryFolder() / library, ignored)) {
    return std::nullopt;
  }
  return Error{"the tunnel library " + library + " is missing; reinstall Kivo"};
}

MaybeError startTunnelService() {
  auto manager = platform::openServiceManager();
  if (!manager.ok()) return manager.error();
  if (auto error = common::removeService(*manager.value(), tunnelServiceName)) return error;
  auto service = common::createServiceRetrying(*manager.value(), tunnelServiceRecord);
  if (!service.ok()) return service.error();
  return service.value()->start();
}

}  // namespace kivo::daemon
