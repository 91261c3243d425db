#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tunnel_lib/resolver_config.h"

namespace kivo::tunnel {

// What the tunnel asks of systemd-resolved over D-Bus: its settings for one link.
class ResolvedBus {
 public:
  virtual ~ResolvedBus() = default;
  virtual MaybeError setLinkDns(int linkIndex, const std::vector<std::string>& servers) = 0;
  virtual MaybeError setLinkDomains(int linkIndex, const std::vector<std::string>& domains) = 0;
  virtual MaybeError setLinkDefaultRoute(int linkIndex, bool on) = 0;
  virtual MaybeError revertLink(int linkIndex) = 0;
};

// The D-Bus calls made with busctl, the system's own client.
std::unique_ptr<ResolvedBus> busctlResolved();
// busctl's arguments of SetLinkDNS: each address as its family and its bytes.
std::vector<std::string> setLinkDnsArguments(int linkIndex,
                                             const std::vector<std::string>& servers);

inline constexpr char resolvedFolder[] = "/run/systemd/resolve";

// Whether systemd-resolved manages this host's lookups: the resolver file is one of its own.
bool resolvedManages(const std::filesystem::path& resolverFile,
                     const std::filesystem::path& resolvedFiles = resolvedFolder);

// The tunnel's name servers where the host's lookups really go: on the tunnel's link through
// systemd-resolved where it manages them (every name routed there, the link the default
// route for lookups), else in the resolver file.
class NameServers {
 public:
  NameServers(std::filesystem::path resolverFile, std::filesystem::path backup,
              std::shared_ptr<ResolvedBus> bus,
              std::filesystem::path resolvedFiles = resolvedFolder);

  MaybeError apply(const std::string& interfaceName, const std::vector<std::string>& servers);
  // Safe with nothing applied and after a crash: the resolver file comes back from its backup;
  // resolved forgets a link's settings with the link, and is told to while the link lives.
  MaybeError restore(const std::string& interfaceName);

  ResolverConfig& file() { return _file; }

 private:
  ResolverConfig _file;
  std::shared_ptr<ResolvedBus> _bus;
  std::filesystem::path _resolvedFiles;
};

}  // namespace kivo::tunnel
