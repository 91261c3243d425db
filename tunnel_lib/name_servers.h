#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "tunnel_lib/resolver_config.h"

namespace kivo::tunnel {

// systemd-resolved's D-Bus interface in busctl's own words: one call or property read as the
// arguments busctl takes, answered with what it prints.
class ResolvedBus {
 public:
  virtual ~ResolvedBus() = default;
  virtual Result<std::string> busctl(const std::vector<std::string>& arguments) = 0;
};

// busctl, the system's own client.
std::unique_ptr<ResolvedBus> busctlResolved();

// What resolved holds for one link.
struct LinkSettings {
  std::vector<std::string> servers;                   // addresses, in order
  std::vector<std::pair<std::string, bool>> domains;  // name and routing-only, sorted
  bool defaultRoute = false;

  bool operator==(const LinkSettings&) const = default;
};

// The calls that give `link` these settings, in busctl's words: SetLinkDNS (each address as
// its family and its bytes), SetLinkDomains, SetLinkDefaultRoute.
std::vector<std::vector<std::string>> setLinkCalls(int link, const LinkSettings& settings);

inline constexpr char resolvedFolder[] = "/run/systemd/resolve";

// Whether systemd-resolved manages this host's lookups: the resolver file is one of its own.
bool resolvedManages(const std::filesystem::path& resolverFile,
                     const std::filesystem::path& resolvedFiles = resolvedFolder);

// The tunnel's name servers where the host's lookups really go: on the tunnel's link through
// systemd-resolved where it manages them, else in the resolver file. resolved sends a name to
// the links whose routing domains match it most closely, so the tunnel's link routes the root
// (every name) and each domain of the other links: no name is more at home elsewhere. It is
// also the default route for lookups.
class NameServers {
 public:
  NameServers(std::filesystem::path resolverFile, std::filesystem::path backup,
              std::shared_ptr<ResolvedBus> bus,
              std::filesystem::path resolvedFiles = resolvedFolder);

  MaybeError apply(const std::string& interfaceName, const std::vector<std::string>& servers);
  // Puts them back where something took them away while the tunnel runs: another program's
  // resolver file, a restart of resolved (which forgets the link's settings) or a new domain
  // on another link. Changes nothing where they hold.
  MaybeError keep(const std::string& interfaceName, const std::vector<std::string>& servers);
  // Safe with nothing applied and after a crash: the resolver file comes back from its backup;
  // resolved forgets a link's settings with the link, and is told to while the link lives.
  MaybeError restore(const std::string& interfaceName);

  ResolverConfig& file() { return _file; }

 private:
  bool _resolved() const;
  Result<LinkSettings> _wanted(int link, const std::vector<std::string>& servers);
  MaybeError _set(int link, const LinkSettings& settings);

  ResolverConfig _file;
  std::shared_ptr<ResolvedBus> _bus;
  std::filesystem::path _resolvedFiles;
  int _unsettled = 0;  // sets in a row that resolved did not show as made
};

}  // namespace kivo::tunnel
