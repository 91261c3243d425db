#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "daemon/connect_request.h"
#include "platform/error.h"
#include "platform/service_manager.h"

namespace kivo::daemon {

// The tunnel service; the word after "$" names its configuration file too.
inline constexpr char tunnelServiceName[] = "WireGuardTunnel$kivo";

std::filesystem::path tunnelConfigPath();

// The tunnel service's record: kivo-tunnel beside this executable, run on the configuration.
platform::ServiceRecord tunnelServiceRecord();

// Validates the request, writes the configuration and replaces the tunnel service with a
// started new one. A broken rule fails with "bad " and the rule's word.
MaybeError connect(const ConnectRequest& request);

// Removes the tunnel service and its configuration, then the firewall that the connect put up.
MaybeError disconnect();

// When the manager starts: keeps the firewall of a tunnel that still runs, and takes down
// what anything else left.
void resumeLockdown();

// "on", "off", "starting" or "stopping".
std::string tunnelState(platform::ServiceManager& manager);

// Creates the service with the record `makeRecord` gives, up to 20 tries 250 ms apart: a
// service just removed may hold its name until it has stopped.
Result<std::unique_ptr<platform::Service>> createServiceRetrying(
    platform::ServiceManager& manager, const std::function<platform::ServiceRecord()>& makeRecord);

// Stops the service, waits for it and deletes it; succeeds when there is no such service.
MaybeError removeService(platform::ServiceManager& manager, const std::string& name);

}  // namespace kivo::daemon
