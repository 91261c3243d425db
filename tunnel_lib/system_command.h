#pragma once

#include <string>
#include <vector>

#include "platform/error.h"

namespace kivo::tunnel {

// The system programs the tunnel runs, by fixed path: the service inherits the environment of
// whoever installed it, so its search path is not to be trusted.
inline constexpr char ipProgram[] = "/usr/sbin/ip";
inline constexpr char nftProgram[] = "/usr/sbin/nft";
inline constexpr char wireguardGoProgram[] = "/usr/bin/wireguard-go";

// Runs `program` with `arguments` and a plain environment, feeding it `input`, and waits up to
// ten seconds. Fails with what it wrote to standard error when it does not exit with 0.
MaybeError runCommand(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& input = {});

// The plain environment of the programs the tunnel starts.
std::vector<char*> plainEnvironment();

}  // namespace kivo::tunnel
