#pragma once

#include <string>

#include "platform/error.h"
#include "tunnel_lib/tunnel_names.h"

namespace kivo::tunnel {

// What may leave while the tunnel is up: the tunnel's own interface, the tunnel's marked
// packets to its endpoint, and nothing else (the endpoint may share the local network, so no
// network is let through whole). Without an IPv6 address in the tunnel, IPv6 is refused.
struct KillSwitchRules {
  std::string interfaceName;
  std::string endpointAddress;  // IPv4 or IPv6
  uint16_t endpointPort = 0;
  uint32_t mark = 0;
  bool carriesIpv6 = false;

  // The ruleset for `nft -f`: one transaction that replaces any table of the same name.
  std::string nftScript() const;
};

MaybeError applyKillSwitch(const KillSwitchRules& rules);
// Removes the table by its name; none there is no error.
MaybeError removeKillSwitch(const std::string& interfaceName);

}  // namespace kivo::tunnel
