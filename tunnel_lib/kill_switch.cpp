#include "tunnel_lib/kill_switch.h"

#include "tunnel_lib/system_command.h"

namespace kivo::tunnel {

namespace {

// Plain DNS over either transport, and DNS over TLS.
constexpr char _nameQueries[] = "meta l4proto . th dport { udp . 53, tcp . 53, tcp . 853 }";

bool _ipv6(const std::string& address) {
  return address.find(':') != std::string::npos;
}

// Name queries reach the tunnel's own name servers through the tunnel and nothing else: not
// another link's server (a search domain of its own included), not another server beyond the
// tunnel. Loopback is let out before this, so a local stub resolver still answers; its own
// queries out are what this holds.
std::string _nameQueryRules(const std::vector<std::string>& nameServers, const std::string& tunnel,
                            bool carriesIpv6) {
  std::string servers4, servers6;
  for (const auto& server : nameServers) {
    std::string& family = _ipv6(server) ? servers6 : servers4;
    family += (family.empty() ? "" : ", ") + server;
  }
  std::string rules;
  if (!servers4.empty()) {
    rules +=
        "    oifname " + tunnel + " ip daddr { " + servers4 + " } " + _nameQueries + " accept\n";
  }
  // Without an IPv6 address the tunnel carries no IPv6, name queries included.
  if (carriesIpv6 && !servers6.empty()) {
    rules +=
        "    oifname " + tunnel + " ip6 daddr { " + servers6 + " } " + _nameQueries + " accept\n";
  }
  rules += std::string("    ") + _nameQueries + " reject with icmpx type admin-prohibited\n";
  return rules;
}

}  // namespace

std::string KillSwitchRules::nftScript() const {
  const std::string table = "inet " + interfaceName;
  const std::string tunnel = "\"" + interfaceName + "\"";
  const bool endpointIpv6 = _ipv6(endpointAddress);
  const bool carriesIpv6 = !address6.empty();
  const std::string nameQueryRules = _nameQueryRules(nameServers, tunnel, carriesIpv6);
  std::string script;
  // Adding first makes the delete succeed when there was no table.
  script += "add table " + table + "\n";
  script += "delete table " + table + "\n";
  script += "table " + table + " {\n";
  script += "  chain output {\n";
  script += "    type filter hook output priority filter; policy drop;\n";
  script += "    oifname \"lo\" accept\n";
  // The endpoint before the name queries: a tunnel may well run on port 53.
  script += "    meta mark " + std::to_string(mark) + (endpointIpv6 ? " ip6" : " ip") + " daddr " +
            endpointAddress + " udp dport " + std::to_string(endpointPort) + " accept\n";
  script += nameQueryRules;
  script += std::string("    ") + (carriesIpv6 ? "" : "meta nfproto ipv4 ") + "oifname " + tunnel +
            " accept\n";
  // The local network keeps this machine's lease and neighbours, nothing more: DHCP from the
  // client port to the server port only, DHCPv6 from a link-local address to the servers'
  // multicast group, and neighbour discovery, which never crosses a router (hop limit 255).
  script += "    meta nfproto ipv4 udp sport 68 udp dport 67 accept\n";
  script += "    ip6 saddr fe80::/10 ip6 daddr ff02::1:2 udp sport 546 udp dport 547 accept\n";
  script +=
      "    ip6 hoplimit 255 icmpv6 type { nd-router-solicit, nd-neighbor-solicit, "
      "nd-neighbor-advert } accept\n";
  // Refused rather than dropped, so programs learn at once instead of waiting out a timeout.
  script += "    reject with icmpx type admin-prohibited\n";
  script += "  }\n";
  // What this machine routes for others (containers, virtual machines) leaves by the tunnel
  // or not at all.
  script += "  chain forward {\n";
  script += "    type filter hook forward priority filter; policy drop;\n";
  script += nameQueryRules;
  script += "    oifname " + tunnel + " accept\n";
  script += "    iifname " + tunnel + " ct state established,related accept\n";
  script += "  }\n";
  // The tunnel's addresses are reachable through the tunnel only: another link's neighbour
  // must not reach what the tunnel carries.
  script += "  chain prerouting {\n";
  script += "    type filter hook prerouting priority raw; policy accept;\n";
  if (!address4.empty()) {
    script +=
        "    iifname != " + tunnel + " ip daddr " + address4 + " fib saddr type != local drop\n";
  }
  if (carriesIpv6) {
    script +=
        "    iifname != " + tunnel + " ip6 daddr " + address6 + " fib saddr type != local drop\n";
  }
  script += "  }\n";
  script += "}\n";
  return script;
}

MaybeError applyKillSwitch(const KillSwitchRules& rules) {
  return runCommand(nftProgram, {"-f", "-"}, rules.nftScript());
}

bool killSwitchPresent(const std::string& interfaceName) {
  return !runCommand(nftProgram, {"list", "table", "inet", interfaceName});
}

MaybeError removeKillSwitch(const std::string& interfaceName) {
  const std::string table = "inet " + interfaceName;
  return runCommand(nftProgram, {"-f", "-"},
                    "add table " + table + "\ndelete table " + table + "\n");
}

Result<std::string> listKillSwitch(const std::string& interfaceName) {
  return platform::commandOutput(nftProgram, {"list", "table", "inet", interfaceName});
}

bool killSwitchAsWritten(const KillSwitchRules& rules, const WrittenKillSwitch& written) {
  if (written.script.empty() || written.script != rules.nftScript()) return false;
  const auto listed = listKillSwitch(rules.interfaceName);
  return listed.ok() && listed.value() == written.listed;
}

MaybeError writeKillSwitch(const KillSwitchRules& rules, WrittenKillSwitch& written) {
  written = {};
  if (auto error = applyKillSwitch(rules)) return error;
  auto listed = listKillSwitch(rules.interfaceName);
  if (!listed.ok()) return listed.error();
  written = {rules.nftScript(), std::move(listed).value()};
  return std::nullopt;
}

}  // namespace kivo::tunnel
