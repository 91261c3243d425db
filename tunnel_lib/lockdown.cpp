#include "tunnel_lib/lockdown.h"

#include <linux/netfilter/nf_tables.h>
#include <linux/netfilter/nfnetlink.h>
#include <linux/netlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "platform/file_io.h"
#include "tunnel_lib/endpoint_address.h"
#include "tunnel_lib/linux_tunnel.h"

namespace kivo::tunnel {

namespace {

// Every change of any nftables ruleset in this network namespace, as the kernel announces it.
int _rulesetEvents() {
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_NETFILTER);
  if (fd < 0) return -1;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = 1u << (NFNLGRP_NFTABLES - 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

using _Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto _retryPeriod = 1s;
constexpr auto _lookPeriod = 2s;

// For poll: -1 waits for ever.
int _millisecondsUntil(_Clock::time_point due) {
  if (due == _Clock::time_point::max()) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - _Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 24 * 3600 * 1000));
}

// Reads every announcement waiting and counts the rulesets' new generations, one for each
// change committed; -1 when some were lost or cannot be read.
int _drainGenerations(int fd) {
  if (fd < 0) return -1;
  alignas(nlmsghdr) char buffer[8192];
  int generations = 0;
  bool lost = false;
  for (;;) {
    ssize_t length = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (length < 0 && errno == EINTR) continue;
    // The socket's buffer ran over: some were dropped, the rest is still to be read.
    if (length < 0 && errno == ENOBUFS) {
      lost = true;
      continue;
    }
    if (length < 0 && errno == EAGAIN) return lost ? -1 : generations;
    if (length <= 0) return -1;
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(message, length);
         message = NLMSG_NEXT(message, length)) {
      if (message->nlmsg_type == ((NFNL_SUBSYS_NFTABLES << 8) | NFT_MSG_NEWGEN)) ++generations;
    }
  }
}

// The resolver file's writes, also when a new file of the same name replaces it, and
// systemd-resolved's files, which it writes as it starts and whenever the links' name servers
// or domains change. Gives the watch of resolved's folder.
int _watchResolver(int watch, const std::filesystem::path& file) {
  inotify_add_watch(watch, file.c_str(),
                    IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF);
  inotify_add_watch(watch, file.parent_path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR);
  return inotify_add_watch(watch, resolvedFolder, IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR);
}

struct ResolverEvents {
  bool touched = false;  // the file changed or was replaced
  bool open = false;     // a writer changed it and has not closed it yet
  int tries = 0;         // of putting the name servers back, since the last change
};

// Drains the watch. Events of the file's folder count only for the file's own name.
void _readResolverEvents(int watch, const std::string& fileName, int resolvedWatch,
                         ResolverEvents& events) {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t length = read(watch, buffer, sizeof buffer);
    if (length <= 0) return;
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if (event->len > 0 && event->wd != resolvedWatch && fileName != event->name) continue;
      if (event->mask & IN_IGNORED) continue;
      events.touched = true;
      events.open = (event->mask & IN_MODIFY) != 0;
    }
  }
}

}  // namespace

Lockdown::Lockdown(std::filesystem::path configPath, std::shared_ptr<NameServers> nameServers)
    : _configPath(std::move(configPath)),
      _names(TunnelNames::forConfig(_configPath)),
      _nameServers(std::move(nameServers)) {}

Lockdown::~Lockdown() {
  _stopKeeping();
}

MaybeError Lockdown::hold(std::string_view configText, bool lookUp) {
  const auto config = common::parseTunnelConfig(configText);
  if (!config.ok()) return config.error();
  const auto& host = config.value().endpointHost;
  const auto remembered = rememberedEndpoint(_names.endpointFile, host);
  // Without an address let out before, only a lookup can tell one.
  Result<std::string> endpoint =
      lookUp || !remembered ? resolveEndpoint(host) : Result<std::string>(*remembered);
  if (!endpoint.ok()) {
    if (!remembered) return endpoint.error();
    endpoint = *remembered;
  }
  if (auto error =
          rememberEndpoint(_names.endpointFile, config.value().endpointHost, endpoint.value())) {
    return error;
  }
  {
    std::lock_guard lock(_lock);
    _config = config.value();
    _rules = {.interfaceName = _names.interfaceName,
              .endpointAddress = endpoint.value(),
              .endpointPort = _config.endpointPort,
              .mark = _names.mark,
              .nameServers = _config.dns,
              .address4 = _config.address4,
              .address6 = _config.address6};
    if (auto error = applyKillSwitch(_rules)) return error;
  }
  _startKeeping();
  return std::nullopt;
}

MaybeError Lockdown::release() {
  _stopKeeping();
  clearTunnel(_names, *_nameServers);
  std::error_code ignored;
  std::filesystem::remove(_names.endpointFile, ignored);
  // Last: until everything of the tunnel is gone, nothing goes around it.
  auto error = removeKillSwitch(_names.interfaceName);
  if (!error && _nameServers->file().ours()) {
    error = Error{_nameServers->file().path().string() + ": the original could not be put back"};
  }
  return error;
}

void Lockdown::_startKeeping() {
  if (_keeper.joinable()) return;
  _stop = eventfd(0, EFD_CLOEXEC);
  if (_stop < 0) return;
  _keeper = std::thread([this, stop = _stop] { _keep(stop); });
}

void Lockdown::_stopKeeping() {
  if (!_keeper.joinable()) return;
  const uint64_t one = 1;
  (void)!write(_stop, &one, sizeof one);
  _keeper.join();
  close(_stop);
  _stop = -1;
}

void Lockdown::_keep(int stop) {
  const int rulesets = _rulesetEvents();
  const int resolver = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  const auto resolverPath = _nameServers->file().path();
  int resolvedWatch = resolver >= 0 ? _watchResolver(resolver, resolverPath) : -1;
  ResolverEvents written;
  WrittenKillSwitch table;
  auto woken = _Clock::now();
  // The first look writes the table and takes what the kernel made of it, for every later
  // look to hold against.
  auto firewallDue = woken;
  // A written resolver file is read only after a short quiet, and once its writer has closed
  // it (or gone idle): a half-written file must never be taken for the original.
  const auto resolverDue = [&] { return woken + (written.open ? 2000ms : 50ms); };
  for (;;) {
    if (_Clock::now() >= firewallDue) {
      // A failed write is tried again every second until it holds. Without the kernel's
      // announcements, a look every two seconds; with them, only they wake the keeper.
      if (!_keepFirewall(table, rulesets)) {
        firewallDue = _Clock::now() + _retryPeriod;
      } else {
        firewallDue = rulesets >= 0 ? _Clock::time_point::max() : _Clock::now() + _lookPeriod;
      }
    }
    const auto due = written.touched ? std::min(firewallDue, resolverDue()) : firewallDue;
    pollfd waits[] = {{stop, POLLIN, 0}, {rulesets, POLLIN, 0}, {resolver, POLLIN, 0}};
    const int ready = poll(waits, 3, _millisecondsUntil(due));
    if (ready < 0 && errno != EINTR) break;
    if (waits[0].revents) break;
    if (waits[1].revents) {
      _drainGenerations(rulesets);
      firewallDue = _Clock::now();
    }
    if (waits[2].revents) {
      _readResolverEvents(resolver, resolverPath.filename().string(), resolvedWatch, written);
      resolvedWatch = _watchResolver(resolver, resolverPath);
    }
    if (ready != 0) {
      woken = _Clock::now();
    } else if (written.touched && _Clock::now() >= resolverDue()) {
      const int tries = written.tries + 1;
      written = {};
      // resolved may not answer yet as it starts: a look again every two seconds, a while.
      if (!_keepNameServers() && tries < 15) {
        written = {true, true, tries};
        woken = _Clock::now();
      }
    }
  }
  if (rulesets >= 0) close(rulesets);
  if (resolver >= 0) close(resolver);
}

bool Lockdown::_keepFirewall(WrittenKillSwitch& written, int rulesets) {
  std::lock_guard lock(_lock);
  if (killSwitchAsWritten(_rules, written)) return true;
  // The listing is the reference only when no other change came between it and the write:
  // one new generation, ours. Without the announcements there is no telling, so it serves.
  for (int tries = 0; tries < 3; ++tries) {
    _drainGenerations(rulesets);
    if (writeKillSwitch(_rules, written)) return false;
    if (rulesets < 0 || _drainGenerations(rulesets) == 1) return true;
  }
  written = {};
  return false;
}

bool Lockdown::_keepNameServers() {
  std::lock_guard lock(_lock);
  // The name servers are the live tunnel's; another program's file while it runs is
  // theirs to restore later, and ours again now.
  if (if_nametoindex(_names.interfaceName.c_str()) == 0) return true;
  const auto error = _nameServers->keep(_names.interfaceName, _config.dns);
  // The tunnel may have ended meanwhile: then the original is due back.
  if (if_nametoindex(_names.interfaceName.c_str()) == 0)
    _nameServers->restore(_names.interfaceName);
  return !error;
}

}  // namespace kivo::tunnel
