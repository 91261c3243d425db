#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace kivo::tunnel {

inline constexpr char systemResolverFile[] = "/etc/resolv.conf";

// What the tunnel adds to the system, by name. The configuration names none of it, so the
// tunnel chooses: the same names for the same configuration in the same network namespace,
// so that a later start finds what a crashed one left; other names in any other namespace,
// since the devices' control sockets share one folder across namespaces.
struct TunnelNames {
  std::string interfaceName;  // also the name of the firewall table
  uint32_t table = 0;         // routing table of the default routes through the tunnel
  uint32_t mark = 0;          // firewall mark of the tunnel's own packets to the endpoint
  uint32_t rulePriority = 0;  // of the rule that sends all unmarked traffic to `table`
  std::filesystem::path resolverBackup;  // the system's name servers while the tunnel is up
  std::filesystem::path endpointFile;    // the endpoint's address that the firewall lets out

  static TunnelNames forConfig(const std::filesystem::path& configPath);
};

}  // namespace kivo::tunnel
