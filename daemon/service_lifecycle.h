#pragma once

#include <filesystem>

#include "platform/error.h"
#include "platform/service_manager.h"
#include "platform/service_process.h"

namespace kivo::daemon {

inline constexpr char managerServiceName[] = "KivoManager";

// The daemon's own service: `kivod` at `executable`, run with "manager", started with the
// system.
platform::ServiceRecord managerServiceRecord(const std::filesystem::path& executable);

// Places the daemon side where only root can change it (placeDaemonSide), makes the data
// folder, lets the person who asked for the install use the control channel, and replaces the
// daemon's service with a started new one.
MaybeError install();

// Removes the tunnel service, the daemon's service and the data folder.
MaybeError uninstall();

// The daemon's service while it runs: serves the control channel until stopped.
platform::ServiceExit runManager(platform::ServiceSession& session);

}  // namespace kivo::daemon
