#include "tunnel_lib/routing.h"

#include <net/if.h>

#include <fstream>

#include "tunnel_lib/system_command.h"

namespace kivo::tunnel {

namespace {

// Below the usual 1500 by WireGuard's own headers over IPv6 (80 bytes).
constexpr char _mtu[] = "1420";

MaybeError _ip(std::vector<std::string> arguments) {
  return runCommand(ipProgram, arguments);
}

}  // namespace

MaybeError addRouting(const TunnelNames& names, const common::TunnelConfig& config) {
  const std::string& device = names.interfaceName;
  const std::string table = std::to_string(names.table);
  const std::string mark = std::to_string(names.mark);
  const std::string priority = std::to_string(names.rulePriority);
  std::vector<std::vector<std::string>> steps{
      {"-4", "address", "add", config.address4 + "/32", "dev", device},
  };
  if (!config.address6.empty()) {
    steps.push_back({"-6", "address", "add", config.address6 + "/128", "dev", device});
  }
  steps.push_back({"link", "set", "dev", device, "mtu", _mtu, "up"});
  steps.push_back({"-4", "route", "add", "default", "dev", device, "table", table});
  steps.push_back(
      {"-4", "rule", "add", "not", "fwmark", mark, "table", table, "priority", priority});
  // Without an IPv6 address the tunnel makes IPv6 unreachable, as on a network without it:
  // programs then fall back to IPv4 at once (a firewall refusal reads as a denial instead).
  if (config.address6.empty()) {
    steps.push_back({"-6", "route", "add", "unreachable", "default", "table", table});
  } else {
    steps.push_back({"-6", "route", "add", "default", "dev", device, "table", table});
  }
  steps.push_back(
      {"-6", "rule", "add", "not", "fwmark", mark, "table", table, "priority", priority});
  for (const auto& step : steps) {
    if (auto error = _ip(step)) return error;
  }
  // Replies to the device's marked packets must pass the reverse path check with their mark,
  // or a strict check drops the tunnel's own traffic.
  std::ofstream validMark("/proc/sys/net/ipv4/conf/all/src_valid_mark");
  validMark << "1\n";
  validMark.close();
  if (!validMark) return Error{"src_valid_mark could not be set"};
  return std::nullopt;
}

void removeRouting(const TunnelNames& names) {
  const std::string table = std::to_string(names.table);
  const std::string priority = std::to_string(names.rulePriority);
  for (const char* family : {"-4", "-6"}) {
    // One rule per family is ours; a few more tries clear what a crash may have doubled.
    for (int i = 0; i < 4 && !_ip({family, "rule", "del", "priority", priority}); ++i) {
    }
    _ip({family, "route", "flush", "table", table});
  }
  if (if_nametoindex(names.interfaceName.c_str()) != 0) {
    _ip({"link", "del", "dev", names.interfaceName});
  }
}

}  // namespace kivo::tunnel
