#include "tunnel_lib/kill_switch.h"

#include "tunnel_lib/system_command.h"

namespace kivo::tunnel {

std::string KillSwitchRules::nftScript() const {
  const std::string table = "inet " + interfaceName;
  const bool endpointIpv6 = endpointAddress.find(':') != std::string::npos;
  std::string script;
  // Adding first makes the delete succeed when there was no table.
  script += "add table " + table + "\n";
  script += "delete table " + table + "\n";
  script += "table " + table + " {\n";
  script += "  chain output {\n";
  script += "    type filter hook output priority filter; policy drop;\n";
  script += "    oifname \"lo\" accept\n";
  script += std::string("    ") + (carriesIpv6 ? "" : "meta nfproto ipv4 ") + "oifname \"" +
            interfaceName + "\" accept\n";
  script += "    meta mark " + std::to_string(mark) + (endpointIpv6 ? " ip6" : " ip") + " daddr " +
            endpointAddress + " udp dport " + std::to_string(endpointPort) + " accept\n";
  // The local network keeps this machine's lease and neighbours, nothing more.
  script += "    udp sport 68 udp dport 67 accept\n";
  script +=
      "    icmpv6 type { nd-router-solicit, nd-neighbor-solicit, nd-neighbor-advert } "
      "accept\n";
  // Refused rather than dropped, so programs learn at once instead of waiting out a timeout.
  script += "    reject with icmpx type admin-prohibited\n";
  script += "  }\n";
  script += "}\n";
  return script;
}

MaybeError applyKillSwitch(const KillSwitchRules& rules) {
  return runCommand(nftProgram, {"-f", "-"}, rules.nftScript());
}

MaybeError removeKillSwitch(const std::string& interfaceName) {
  const std::string table = "inet " + interfaceName;
  return runCommand(nftProgram, {"-f", "-"},
                    "add table " + table + "\ndelete table " + table + "\n");
}

}  // namespace kivo::tunnel
