/*
 * Puts a tunnel's name servers where the host's lookups go, takes them away again, and corrects
 * them when they drift. Each of apply, keep and restore asks afresh whether systemd-resolved owns
 * the resolver file, so the route can change between calls. On the resolved side the wanted
 * settings are built from the given servers plus the domains of the other links, then sent as
 * three busctl calls; keep first reads the link back and sends only on a difference. On the other
 * side the work goes to the resolver file object, which holds the backup.
 */
#include "tunnel_lib/name_servers.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <sstream>

#include "tunnel_lib/system_command.h"

namespace kivo::tunnel {

namespace {

constexpr char _busctlProgram[] = "/usr/bin/busctl";
constexpr char _service[] = "org.freedesktop.resolve1";
constexpr char _managerPath[] = "/org/freedesktop/resolve1";
constexpr char _manager[] = "org.freedesktop.resolve1.Manager";
constexpr char _linkInterface[] = "org.freedesktop.resolve1.Link";
// The number of sets in a row that keep makes without once reading the wanted settings back.
constexpr int _setsUnsettled = 3;

class _Busctl : public ResolvedBus {
 public:
  Result<std::string> busctl(const std::vector<std::string>& arguments) override {
    return platform::commandOutput(_busctlProgram, arguments);
  }
};

// Puts the fixed words of a manager method call before its arguments; the first argument is the
// D-Bus signature, which busctl needs to read the ones after it.
std::vector<std::string> _call(const std::string& method, std::vector<std::string> arguments) {
  std::vector<std::string> command{"call", _service, _managerPath, _manager, method};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// The link's object: sd-bus escapes a leading digit of a path's label.
std::string _linkPath(int link) {
  // A digit's ASCII code in hex is 3 followed by the digit itself, so "_3" before the first digit
  // is its escape; the other digits stay plain. Link 12 becomes .../link/_312.
  const auto index = std::to_string(link);
  return std::string(_managerPath) + "/link/_3" + index.substr(0, 1) + index.substr(1);
}

// busctl's printed words, strings unquoted.
class _Words {
 public:
  explicit _Words(const std::string& line) {
    for (size_t at = 0; at < line.size();) {
      if (line[at] == ' ' || line[at] == '\n') {
        ++at;
        continue;
      }
      std::string word;
      if (line[at] == '"') {
        for (++at; at < line.size() && line[at] != '"'; ++at) {
          // The backslash is dropped and the character after it kept, so an escaped quote does not
          // end the string.
          if (line[at] == '\\' && at + 1 < line.size()) ++at;
          word += line[at];
        }
        ++at;
      } else {
        while (at < line.size() && line[at] != ' ' && line[at] != '\n') word += line[at++];
      }
      // A quoted empty string is still pushed as an empty word, so the words after it keep their
      // places.
      _words.push_back(word);
    }
  }

  std::optional<std::string> next() {
    if (_at >= _words.size()) return std::nullopt;
    return _words[_at++];
  }
  // The whole word has to be a decimal number: "12x", an empty word or the end of the words gives
  // nullopt. The word is used up either way.
  std::optional<long> number() {
    const auto word = next();
    if (!word || word->empty()) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(word->c_str(), &end, 10);
    if (*end != '\0') return std::nullopt;
    return value;
  }
  // Both comparisons are false at the end of the words, so a missing word gives nullopt just as an
  // unknown one does.
  std::optional<bool> truth() {
    const auto word = next();
    if (word == "true") return true;
    if (word == "false") return false;
    return std::nullopt;
  }
  // The array's length after its signature, bounded by the words left.
  std::optional<long> array(const std::string& signature) {
    if (next() != signature) return std::nullopt;
    const auto count = number();
    // Without this bound a wrong count would set the callers' loops going far beyond what was
    // printed.
    if (!count || *count < 0 || static_cast<size_t>(*count) > _words.size()) return std::nullopt;
    return count;
  }
  bool done() const { return _at == _words.size(); }

 private:
  std::vector<std::string> _words;
  size_t _at = 0;
};

// Checks the length against the family before inet_ntop reads the bytes, as that function takes no
// length: 4 for AF_INET, 16 for anything else. A family inet_ntop doesn't know gives nullopt too.
std::optional<std::string> _address(int family, const std::vector<unsigned char>& bytes) {
  char text[INET6_ADDRSTRLEN];
  if (bytes.size() != (family == AF_INET ? 4u : 16u)) return std::nullopt;
  if (!inet_ntop(family, bytes.data(), text, sizeof text)) return std::nullopt;
  return text;
}

// One address in the form inet_ntop gives, so resolved's answers compare with ours.
std::optional<std::pair<int, std::vector<unsigned char>>> _addressBytes(const std::string& text) {
  const int family = text.find(':') == std::string::npos ? AF_INET : AF_INET6;
  std::vector<unsigned char> bytes(family == AF_INET ? 4 : 16);
  if (inet_pton(family, text.c_str(), bytes.data()) != 1) return std::nullopt;
  return std::pair{family, bytes};
}

// Each entry is a family, a byte count and that many bytes: "a(iay) 1 2 4 10 0 0 1" gives the one
// server 10.0.0.1. One bad entry voids the whole list, so a partial reading is never compared. The
// order is kept, as it counts in the comparison.
std::optional<std::vector<std::string>> _servers(_Words words) {
  const auto count = words.array("a(iay)");
  if (!count) return std::nullopt;
  std::vector<std::string> servers;
  for (long i = 0; i < *count; ++i) {
    const auto family = words.number();
    const auto size = words.number();
    if (!family || !size || *size < 0 || *size > 16) return std::nullopt;
    std::vector<unsigned char> bytes;
    for (long b = 0; b < *size; ++b) {
      const auto byte = words.number();
      if (!byte) return std::nullopt;
      bytes.push_back(static_cast<unsigned char>(*byte));
    }
    const auto address = _address(static_cast<int>(*family), bytes);
    if (!address) return std::nullopt;
    servers.push_back(*address);
  }
  return servers;
}

std::optional<std::vector<std::pair<std::string, bool>>> _domains(_Words words) {
  const auto count = words.array("a(sb)");
  if (!count) return std::nullopt;
  std::vector<std::pair<std::string, bool>> domains;
  for (long i = 0; i < *count; ++i) {
    const auto name = words.next();
    const auto routing = words.truth();
    if (!name || !routing) return std::nullopt;
    domains.emplace_back(*name, *routing);
  }
  // LinkSettings compares its vectors element by element, so this side and _wanted both sort;
  // otherwise the same domains in another order would look like a change.
  std::sort(domains.begin(), domains.end());
  return domains;
}

// What resolved holds for the link now, from its three properties, one line each.
Result<LinkSettings> _current(ResolvedBus& bus, int link) {
  const auto shown = bus.busctl({"get-property", _service, _linkPath(link), _linkInterface, "DNS",
                                 "Domains", "DefaultRoute"});
  if (!shown.ok()) return shown.error();
  std::istringstream lines(shown.value());
  std::string dns, domains, defaultRoute;
  std::getline(lines, dns);
  std::getline(lines, domains);
  std::getline(lines, defaultRoute);
  LinkSettings settings;
  const auto servers = _servers(_Words(dns));
  const auto routes = _domains(_Words(domains));
  _Words route(defaultRoute);
  const bool ok = route.next() == "b";
  const auto on = route.truth();
  // A line that was not printed leaves its string empty, which fails to parse and ends here as
  // well.
  if (!servers || !routes || !ok || !on) return Error{"resolved's link settings: " + shown.value()};
  return LinkSettings{*servers, *routes, *on};
}

// The domains of every other link, and resolved's own, from the manager's property.
Result<std::vector<std::string>> _otherDomains(ResolvedBus& bus, int link) {
  const auto shown = bus.busctl({"get-property", _service, _managerPath, _manager, "Domains"});
  if (!shown.ok()) return shown.error();
  _Words words(shown.value());
  const auto count = words.array("a(isb)");
  if (!count) return Error{"resolved's domains: " + shown.value()};
  std::vector<std::string> domains;
  for (long i = 0; i < *count; ++i) {
    const auto index = words.number();
    const auto name = words.next();
    // The routing flag is read only to check it and move past it; _wanted adds each name as a
    // routing domain whatever the flag was.
    if (!index || !name || !words.truth()) return Error{"resolved's domains: " + shown.value()};
    if (*index != link) domains.push_back(*name);
  }
  return domains;
}

}  // namespace

std::unique_ptr<ResolvedBus> busctlResolved() {
  return std::make_unique<_Busctl>();
}

std::vector<std::vector<std::string>> setLinkCalls(int link, const LinkSettings& settings) {
  const auto index = std::to_string(link);
  std::vector<std::string> dns{"ia(iay)", index, "0"};
  size_t count = 0;
  for (const auto& server : settings.servers) {
    // The daemon checked every entry; one that still does not parse is left out.
    const auto address = _addressBytes(server);
    if (!address) continue;
    dns.push_back(std::to_string(address->first));
    dns.push_back(std::to_string(address->second.size()));
    for (const auto byte : address->second) dns.push_back(std::to_string(byte));
    ++count;
  }
  dns[2] = std::to_string(count);
  std::vector<std::string> domains{"ia(sb)", index, std::to_string(settings.domains.size())};
  for (const auto& [name, routing] : settings.domains) {
    domains.push_back(name);
    domains.push_back(routing ? "true" : "false");
  }
  return {_call("SetLinkDNS", dns), _call("SetLinkDomains", domains),
          _call("SetLinkDefaultRoute", {"ib", index, settings.defaultRoute ? "true" : "false"})};
}

bool resolvedManages(const std::filesystem::path& resolverFile,
                     const std::filesystem::path& resolvedFiles) {
  std::error_code failure;
  // Follows symlinks to the real file, so a resolver file linked into resolved's folder counts as
  // its own. A missing file or a dangling link fails here and means not managed.
  const auto target = std::filesystem::canonical(resolverFile, failure);
  if (failure) return false;
  // The weak form also accepts a folder that does not exist, as on a host without resolved.
  const auto folder = std::filesystem::weakly_canonical(resolvedFiles, failure);
  return !failure && target.parent_path() == folder;
}

NameServers::NameServers(std::filesystem::path resolverFile, std::filesystem::path backup,
                         std::shared_ptr<ResolvedBus> bus, std::filesystem::path resolvedFiles)
    : _file(std::move(resolverFile), std::move(backup)),
      _bus(std::move(bus)),
      _resolvedFiles(std::move(resolvedFiles)) {}

bool NameServers::_resolved() const {
  return resolvedManages(_file.path(), _resolvedFiles);
}

Result<LinkSettings> NameServers::_wanted(int link, const std::vector<std::string>& servers) {
  const auto others = _otherDomains(*_bus, link);
  if (!others.ok()) return others.error();
  LinkSettings settings{.servers = {}, .domains = {{".", true}}, .defaultRoute = true};
  for (const auto& server : servers) {
    const auto address = _addressBytes(server);
    // Turned to bytes and back, so the text matches what _current builds: 2001:DB8:0::1 becomes
    // 2001:db8::1. Left as given, it would differ at each reading and be set again.
    if (address) settings.servers.push_back(*_address(address->first, address->second));
  }
  for (const auto& domain : others.value()) {
    // Several links can share a domain, and another link can carry the root too; each name goes in
    // once.
    const std::pair entry{domain, true};
    if (std::find(settings.domains.begin(), settings.domains.end(), entry) ==
        settings.domains.end()) {
      settings.domains.push_back(entry);
    }
  }
  std::sort(settings.domains.begin(), settings.domains.end());
  return settings;
}

// Stops at the first call that fails, with the earlier ones already made. keep compares the
// settings as a whole, so a half-made set shows as a difference.
MaybeError NameServers::_set(int link, const LinkSettings& settings) {
  for (const auto& call : setLinkCalls(link, settings)) {
    if (const auto done = _bus->busctl(call); !done.ok()) return done.error();
  }
  return std::nullopt;
}

MaybeError NameServers::apply(const std::string& interfaceName,
                              const std::vector<std::string>& servers) {
  if (!_resolved()) return _file.apply(servers);
  const int link = static_cast<int>(if_nametoindex(interfaceName.c_str()));
  // Index 0 means the name has no interface. Here that is an error, since the servers have nowhere
  // to go; keep takes it as nothing to hold.
  if (link == 0) return Error{interfaceName + ": no such link"};
  const auto wanted = _wanted(link, servers);
  if (!wanted.ok()) return wanted.error();
  return _set(link, wanted.value());
}

MaybeError NameServers::keep(const std::string& interfaceName,
                             const std::vector<std::string>& servers) {
  // The file is left alone while its content is one the resolver file object recognises as its
  // own; anything else is written over with these servers.
  if (!_resolved()) return _file.ours() ? std::nullopt : _file.apply(servers);
  const int link = static_cast<int>(if_nametoindex(interfaceName.c_str()));
  if (link == 0) return std::nullopt;
  const auto wanted = _wanted(link, servers);
  if (!wanted.ok()) return wanted.error();
  const auto current = _current(*_bus, link);
  // A failed reading counts as a difference, so the settings are sent in that case too.
  if (current.ok() && current.value() == wanted.value()) {
    _unsettled = 0;
    return std::nullopt;
  }
  // Each set has resolved write its files, which wakes the keeper again: settings that never
  // read back as set are not set over and over.
  if (++_unsettled > _setsUnsettled) return std::nullopt;
  return _set(link, wanted.value());
}

MaybeError NameServers::restore(const std::string& interfaceName) {
  if (const int link = static_cast<int>(if_nametoindex(interfaceName.c_str()));
      link != 0 && _resolved()) {
    // The result is not looked at, so the resolver file is restored whether or not the revert went
    // through.
    _bus->busctl(_call("RevertLink", {"i", std::to_string(link)}));
  }
  // Also where resolved has taken over since: a backup of ours is put back all the same.
  return _file.restore();
}

}  // namespace kivo::tunnel
