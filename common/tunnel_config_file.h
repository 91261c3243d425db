#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace kivo::common {

using Key = std::array<uint8_t, 32>;

// The tunnel configuration file as the daemon writes it: ten CRLF lines, nothing else.
struct TunnelConfig {
  Key privateKey{};
  std::string address4;  // without its "/32"
  std::string address6;  // without its "/128"; empty when the tunnel carries no IPv6
  std::vector<std::string> dns;
  Key peerKey{};
  std::string endpointHost;  // a name or an IPv4 address, resolved by the tunnel
  uint16_t endpointPort = 0;
  uint16_t keepalive = 0;
};

// Reads the file strictly: any other line, order, value or line ending is refused with an
// error that names the line; `refusedLine`, when given, gets its number (0 for the file as a
// whole). The daemon checks what it is about to write with it too.
Result<TunnelConfig> parseTunnelConfig(std::string_view text, int* refusedLine = nullptr);

}  // namespace kivo::common
