#pragma once

#include <filesystem>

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

}  // namespace kivo::daemon
