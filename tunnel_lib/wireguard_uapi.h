#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/error.h"

namespace kivo::tunnel {

// Where a userspace WireGuard device named `interfaceName` takes its configuration: one folder
// for the whole machine, whatever network namespace the device lives in.
std::filesystem::path uapiSocketPath(const std::string& interfaceName);

// A key as the configuration protocol spells it: 64 lower-case hex digits.
std::string keyHex(const std::array<uint8_t, 32>& key);

// Sends one set operation (`lines`: "key=value\n" each) and reads the device's answer; fails
// with the device's errno when it refused, or when it cannot be reached within five seconds.
MaybeError uapiSet(const std::filesystem::path& socket, const std::string& lines);

// The device's get answer, its "key=value" lines without the final errno.
Result<std::string> uapiGet(const std::filesystem::path& socket);

}  // namespace kivo::tunnel
