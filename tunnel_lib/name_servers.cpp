/*
 * Puts the tunnel's name servers in one of two places, decided anew on each call: if the resolver
 * file leads into systemd-resolved's folder, they are set on the tunnel's link through busctl,
 * otherwise they are written into the file. The link way needs the interface to exist, since its
 * index addresses the settings. Restoring reverts the link while it is still there and then goes
 * on to the file, whichever way was used before.
 */
#include "tunnel_lib/name_servers.h"

#include <arpa/inet.h>
#include <net/if.h>

#include "tunnel_lib/system_command.h"

namespace kivo::tunnel {

namespace {

constexpr char _busctlProgram[] = "/usr/bin/busctl";

class _Busctl : public ResolvedBus {
 public:
  MaybeError setLinkDns(int linkIndex, const std::vector<std::string>& servers) override {
    return _call("SetLinkDNS", setLinkDnsArguments(linkIndex, servers));
  }

  MaybeError setLinkDomains(int linkIndex, const std::vector<std::string>& domains) override {
    // busctl takes the signature first and then the values laid flat, an array led by its element
    // count. The boolean marks a domain that only routes lookups and is not used for searching:
    // {"~."} on link 7 becomes ia(sb) 7 1 ~. true.
    std::vector<std::string> arguments{"ia(sb)", std::to_string(linkIndex),
                                       std::to_string(domains.size())};
    for (const auto& domain : domains) {
      arguments.push_back(domain);
      arguments.push_back(domain.starts_with("~") ? "true" : "false");
    }
    return _call("SetLinkDomains", arguments);
  }

  MaybeError setLinkDefaultRoute(int linkIndex, bool on) override {
    return _call("SetLinkDefaultRoute", {"ib", std::to_string(linkIndex), on ? "true" : "false"});
  }

  MaybeError revertLink(int linkIndex) override {
    return _call("RevertLink", {"i", std::to_string(linkIndex)});
  }

 private:
  static MaybeError _call(const std::string& method, const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"call", "org.freedesktop.resolve1",
                                     "/org/freedesktop/resolve1",
                                     "org.freedesktop.resolve1.Manager", method};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runCommand(_busctlProgram, command);
  }
};

}  // namespace

std::unique_ptr<ResolvedBus> busctlResolved() {
  return std::make_unique<_Busctl>();
}

std::vector<std::string> setLinkDnsArguments(int linkIndex,
                                             const std::vector<std::string>& servers) {
  std::vector<std::string> arguments{"ia(iay)", std::to_string(linkIndex)};
  std::vector<std::string> entries;
  size_t count = 0;
  for (const auto& server : servers) {
    unsigned char bytes[16];
    const int family = server.find(':') == std::string::npos ? AF_INET : AF_INET6;
    // The daemon checked every entry; one that still does not parse is left out.
    if (inet_pton(family, server.c_str(), bytes) != 1) continue;
    const int size = family == AF_INET ? 4 : 16;
    entries.push_back(std::to_string(family));
    entries.push_back(std::to_string(size));
    for (int i = 0; i < size; ++i) entries.push_back(std::to_string(bytes[i]));
    ++count;
  }
  // The count must come before the entries but is known only after parsing, so the entries wait in
  // their own list. Counting the servers passed in would be wrong as soon as one was skipped.
  arguments.push_back(std::to_string(count));
  arguments.insert(arguments.end(), entries.begin(), entries.end());
  return arguments;
}

bool resolvedManages(const std::filesystem::path& resolverFile,
                     const std::filesystem::path& resolvedFiles) {
  std::error_code failure;
  // Follows symbolic links, so a resolver file linked to stub-resolv.conf in that folder counts as
  // managed. A missing file or a dangling link fails here and gives false, which selects the plain
  // file.
  const auto target = std::filesystem::canonical(resolverFile, failure);
  if (failure) return false;
  const auto folder = std::filesystem::weakly_canonical(resolvedFiles, failure);
  return !failure && target.parent_path() == folder;
}

NameServers::NameServers(std::filesystem::path resolverFile, std::filesystem::path backup,
                         std::shared_ptr<ResolvedBus> bus, std::filesystem::path resolvedFiles)
    : _file(std::move(resolverFile), std::move(backup)),
      _bus(std::move(bus)),
      _resolvedFiles(std::move(resolvedFiles)) {}

MaybeError NameServers::apply(const std::string& interfaceName,
                              const std::vector<std::string>& servers) {
  if (!resolvedManages(_file.path(), _resolvedFiles)) return _file.apply(servers);
  const int link = static_cast<int>(if_nametoindex(interfaceName.c_str()));
  if (link == 0) return Error{interfaceName + ": no such link"};
  // The first error ends the sequence and leaves the earlier settings on the link; they go when
  // restore reverts it or the link is removed.
  if (auto error = _bus->setLinkDns(link, servers)) return error;
  if (auto error = _bus->setLinkDomains(link, {"~."})) return error;
  return _bus->setLinkDefaultRoute(link, true);
}

MaybeError NameServers::restore(const std::string& interfaceName) {
  // Index 0 means the link is already gone and there is nothing to revert.
  if (const int link = static_cast<int>(if_nametoindex(interfaceName.c_str()));
      link != 0 && resolvedManages(_file.path(), _resolvedFiles)) {
    _bus->revertLink(link);
  }
  // Also where resolved has taken over since: a backup of ours is put back all the same.
  return _file.restore();
}

}  // namespace kivo::tunnel
