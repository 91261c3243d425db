#include "daemon/service_lifecycle.h"

#include <thread>

#include "common/service_helpers.h"
#include "daemon/connection.h"
#include "daemon/control_client.h"
#include "daemon/control_server.h"
#include "daemon/daemon_side.h"
#include "daemon/device_key.h"
#include "daemon/lockdown.h"
#include "daemon/reply.h"
#include "daemon/service_confinement.h"
#include "daemon/tunnel_control.h"
#include "platform/channel_access.h"
#include "platform/command_line.h"
#include "platform/control_listener.h"
#include "platform/folder_lockdown.h"
#include "platform/system_folders.h"
#include "platform/text_encoding.h"

namespace kivo::daemon {

using platform::ServiceControl;
using platform::ServiceState;

platform::ServiceRecord managerServiceRecord(const std::filesystem::path& executable) {
  return {
      .name = managerServiceName,
      .displayName = "Kivo service",
      .description = "Runs the Kivo tunnel for the Kivo app.",
      .startType = platform::StartType::automatic,
      .dependencies = {},
      .sidType = platform::SidType::none,
      .commandLine = platform::joinCommandLine({platform::pathToUtf8(executable), "manager"}),
      .restartAfterCrash = true,
      .confinement = managerConfinement(),
  };
}

MaybeError install() {
  // The services run these as the system from then on: whoever could change them would run
  // their own code so.
  const auto executable = placeDaemonSide();
  if (!executable.ok()) return executable.error();
  if (auto error = ensureDataDir()) return error;
  if (auto error = platform::allowInstallingPerson()) return error;
  auto manager = platform::openServiceManager();
  if (!manager.ok()) return manager.error();
  if (auto error = common::removeService(*manager.value(), managerServiceName)) return error;
  auto service = common::createServiceRetrying(
      *manager.value(), [&] { return managerServiceRecord(executable.value()); });
  if (!service.ok()) return service.error();
  return service.value()->start();
}

namespace {

// The folder the services run from, whose tunnel library undid what the tunnel changed; this
// program's own when no service is recorded.
std::filesystem::path _servicesFolder(platform::ServiceManager& manager) {
  auto service = manager.openService(managerServiceName);
  if (!service.ok()) return exeDir();
  const auto record = service.value()->record();
  if (!record.ok()) return exeDir();
  const auto parts = platform::splitCommandLine(record.value().commandLine);
  if (parts.empty()) return exeDir();
  return std::filesystem::path(platform::utf8ToUtf16(parts.front())).parent_path();
}

}  // namespace

MaybeError uninstall() {
  auto manager = platform::openServiceManager();
  if (!manager.ok()) return manager.error();
  const auto folder = _servicesFolder(*manager.value());
  // The running manager ends the connection itself first, so its keeper puts nothing back.
  exchange(jsonLine({{"cmd", "disconnect"}}));
  common::removeService(*manager.value(), tunnelServiceName);
  auto error = common::removeService(*manager.value(), managerServiceName);
  // Once more with the manager gone, for what one that did not answer may have held. The
  // data folder holds the only copy of the original resolver file until it is back.
  std::error_code ignored;
  if (std::filesystem::exists(dataDir(), ignored)) {
    if (auto released = releaseLockdown(tunnelConfigPath(), folder)) return released;
  }
  platform::removeFolderTree(dataDir());
  removeDaemonSideCopy();
  return error;
}

platform::ServiceExit runManager(platform::ServiceSession& session) {
  session.report(ServiceState::startPending);
  auto listener = platform::ControlListener::create();
  if (!listener.ok()) return {.serviceSpecific = true, .code = 1};
  auto& connection = Connection::ofThisProcess();
  connection.resume();
  std::thread keeper([&] { connection.keep(); });
  std::thread acceptLoop([&] { serve(*listener.value()); });
  session.report(ServiceState::running);

  std::optional<ServiceControl> control;
  while ((control = session.nextControl()) && *control == ServiceControl::interrogate) {
    session.report(ServiceState::running);
  }
  listener.value()->close();
  acceptLoop.join();
  // The connection stays as it is: a manager started next takes it up.
  connection.stopKeeping();
  keeper.join();
  // Gone before the stop is reported, so a service started next finds the channel free.
  listener.value().reset();
  if (control) session.report(ServiceState::stopPending);
  return {};
}

}  // namespace kivo::daemon
