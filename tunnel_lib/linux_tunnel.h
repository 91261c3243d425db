#pragma once

#include <functional>
#include <memory>

#include "common/tunnel_config_file.h"
#include "platform/error.h"
#include "tunnel_lib/name_servers.h"
#include "tunnel_lib/tunnel_names.h"
#include "tunnel_lib/wireguard_process.h"

namespace kivo::tunnel {

// One WireGuard tunnel on this system: its device, addresses, routes and name servers. The
// firewall is not the tunnel's: it belongs to the person's connect (Lockdown), so a tunnel
// that ends, however, leaves it in place.
class LinuxTunnel {
 public:
  LinuxTunnel(TunnelNames names, std::shared_ptr<NameServers> nameServers);
  ~LinuxTunnel();
  LinuxTunnel(const LinuxTunnel&) = delete;
  LinuxTunnel& operator=(const LinuxTunnel&) = delete;

  // Clears what an earlier run of the same tunnel left behind, then brings this one up. On a
  // failure everything is taken down again. `onDeviceEnd` runs on another thread when the
  // device ends by itself while the tunnel is up.
  MaybeError up(const common::TunnelConfig& config, std::function<void()> onDeviceEnd);
  // Removes everything by name; also what a crashed run left.
  void down();

 private:
  TunnelNames _names;
  std::shared_ptr<NameServers> _nameServers;
  std::unique_ptr<WireguardProcess> _device;
};

// What a tunnel of these names leaves when its processes are gone: name servers, rules,
// routes, its interface and a dead device's control socket. Safe with nothing there.
void clearTunnel(const TunnelNames& names, NameServers& nameServers);

}  // namespace kivo::tunnel
