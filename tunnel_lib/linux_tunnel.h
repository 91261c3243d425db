#pragma once

#include <functional>
#include <memory>

#include "platform/error.h"
#include "tunnel_lib/resolver_config.h"
#include "tunnel_lib/tunnel_config_file.h"
#include "tunnel_lib/tunnel_names.h"
#include "tunnel_lib/wireguard_process.h"

namespace kivo::tunnel {

// One WireGuard tunnel on this system: everything it adds, in the order it adds it, and the
// removal of exactly that.
class LinuxTunnel {
 public:
  LinuxTunnel(TunnelNames names, std::filesystem::path resolverFile);
  ~LinuxTunnel();
  LinuxTunnel(const LinuxTunnel&) = delete;
  LinuxTunnel& operator=(const LinuxTunnel&) = delete;

  // Clears what an earlier run of the same tunnel left behind, then brings this one up. On a
  // failure everything is taken down again. `onDeviceEnd` runs on another thread when the
  // device ends by itself while the tunnel is up.
  MaybeError up(const TunnelConfig& config, std::function<void()> onDeviceEnd);
  // Removes everything by name; also what a crashed run left.
  void down();

 private:
  TunnelNames _names;
  ResolverConfig _resolver;
  std::unique_ptr<WireguardProcess> _device;
};

// The endpoint's address, looked up once: the name servers and the firewall change after it.
Result<std::string> resolveEndpoint(const std::string& host);

}  // namespace kivo::tunnel
