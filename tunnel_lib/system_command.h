#pragma once

#include "platform/system_command_posix.h"

namespace kivo::tunnel {

// The system programs the tunnel runs, by fixed path: the service inherits the environment of
// whoever installed it, so its search path is not to be trusted.
inline constexpr char ipProgram[] = "/usr/sbin/ip";
inline constexpr char nftProgram[] = "/usr/sbin/nft";
inline constexpr char wireguardGoProgram[] = "/usr/bin/wireguard-go";

using platform::plainEnvironment;
using platform::runCommand;

}  // namespace kivo::tunnel
