#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tunnel_lib/tunnel_names.h"

namespace kivo::tunnel {

// What may leave while the person wants the tunnel: the tunnel's own interface, the tunnel's
// marked packets to its endpoint, this machine's lease and neighbours, and nothing else (the
// endpoint may share the local network, so no network is let through whole). Name queries
// leave only to the tunnel's name servers, and only through the tunnel. It does not depend on
// the tunnel being alive: a dead tunnel leaves nothing a way out.
struct KillSwitchRules {
  std::string interfaceName;
  std::string endpointAddress;  // IPv4 or IPv6
  uint16_t endpointPort = 0;
  uint32_t mark = 0;
  std::vector<std::string> nameServers;  // IPv4 or IPv6, as the configuration lists them
  // The tunnel's own addresses; address6 empty without IPv6.
  std::string address4;
  std::string address6;

  // The ruleset for `nft -f`: one transaction that replaces any table of the same name, so a
  // new endpoint takes the old one's place with no moment between.
  std::string nftScript() const;
};

MaybeError applyKillSwitch(const KillSwitchRules& rules);
bool killSwitchPresent(const std::string& interfaceName);
// Removes the table by its name; none there is no error.
MaybeError removeKillSwitch(const std::string& interfaceName);
}  // namespace kivo::tunnel
