#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/service_manager.h"

namespace kivo::daemon {

// The tunnel service; the word after "$" names its configuration file and the tunnel's links
// too.
inline constexpr char tunnelWord[] = "kivo";
inline constexpr char tunnelServiceName[] = "WireGuardTunnel$kivo";

std::filesystem::path tunnelConfigPath();
// kivo-tunnel beside this executable: the tunnel service's program.
std::filesystem::path tunnelHostPath();

// The tunnel service's record: kivo-tunnel beside this executable, run on the configuration.
platform::ServiceRecord tunnelServiceRecord();

// An error saying so when the tunnel library is missing: kivo-tunnel would end at once.
MaybeError tunnelLibraryPresent();

// Replaces the tunnel service with a started new one on the configuration in place.
MaybeError startTunnelService();

// Creates the service with the record `makeRecord` gives, up to 20 tries 250 ms apart: a
// service just removed may hold its name until it has stopped.
Result<std::unique_ptr<platform::Service>> createServiceRetrying(
    platform::ServiceManager& manager, const std::function<platform::ServiceRecord()>& makeRecord);

// Stops the service, waits for it and deletes it; succeeds when there is no such service.
MaybeError removeService(platform::ServiceManager& manager, const std::string& name);

}  // namespace kivo::daemon
