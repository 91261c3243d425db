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
// The table as the kernel holds it, in nft's own words (sorted, without handles), so two
// listings of the same rules read the same.
Result<std::string> listKillSwitch(const std::string& interfaceName);

// What the keeper wrote last: the script, and the table as the kernel listed it right after.
struct WrittenKillSwitch {
  std::string script;
  std::string listed;
};

// Whether the kernel's table still reads as it did right after `written`, the last write of
// these same rules.
bool killSwitchAsWritten(const KillSwitchRules& rules, const WrittenKillSwitch& written);
// Writes the rules (one transaction) and keeps what the kernel made of them in `written`; on
// an error `written` holds nothing.
MaybeError writeKillSwitch(const KillSwitchRules& rules, WrittenKillSwitch& written);

}  // namespace kivo::tunnel
