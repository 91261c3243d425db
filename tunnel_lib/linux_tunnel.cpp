#include "tunnel_lib/linux_tunnel.h"

#include <unistd.h>

#include "tunnel_lib/endpoint_address.h"
#include "tunnel_lib/routing.h"
#include "tunnel_lib/wireguard_uapi.h"

namespace kivo::tunnel {

namespace {

std::string _endpointText(const std::string& address, uint16_t port) {
  const bool ipv6 = address.find(':') != std::string::npos;
  return (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

std::string _deviceSettings(const common::TunnelConfig& config, const TunnelNames& names,
                            const std::string& endpoint) {
  std::string lines;
  lines += "private_key=" + keyHex(config.privateKey) + "\n";
  lines += "fwmark=" + std::to_string(names.mark) + "\n";
  lines += "replace_peers=true\n";
  lines += "public_key=" + keyHex(config.peerKey) + "\n";
  lines += "endpoint=" + _endpointText(endpoint, config.endpointPort) + "\n";
  lines += "persistent_keepalive_interval=" + std::to_string(config.keepalive) + "\n";
  lines += "replace_allowed_ips=true\n";
  lines += "allowed_ip=0.0.0.0/0\n";
  lines += "allowed_ip=::/0\n";
  return lines;
}

}  // namespace

LinuxTunnel::LinuxTunnel(TunnelNames names, std::shared_ptr<NameServers> nameServers)
    : _names(std::move(names)), _nameServers(std::move(nameServers)) {}

LinuxTunnel::~LinuxTunnel() {
  if (_device) down();
}

MaybeError LinuxTunnel::up(const common::TunnelConfig& config, std::function<void()> onDeviceEnd) {
  down();
  // The address the firewall lets out, when it is up already: its lookups may be blocked.
  auto endpoint = rememberedEndpoint(_names.endpointFile, config.endpointHost);
  if (!endpoint) {
    const auto resolved = resolveEndpoint(config.endpointHost);
    if (!resolved.ok()) return resolved.error();
    endpoint = resolved.value();
  }

  const auto failed = [this](Error error) -> MaybeError {
    down();
    return error;
  };
  auto device = WireguardProcess::start(_names.interfaceName, std::move(onDeviceEnd));
  if (!device.ok()) return failed(device.error());
  _device = std::move(device).value();
  if (auto error = uapiSet(uapiSocketPath(_names.interfaceName),
                           _deviceSettings(config, _names, *endpoint))) {
    return failed(*error);
  }
  if (auto error = addRouting(_names, config)) return failed(*error);
  if (auto error = _nameServers->apply(_names.interfaceName, config.dns)) return failed(*error);
  return std::nullopt;
}

void LinuxTunnel::down() {
  if (_device) {
    _device->stop();
    _device.reset();
  }
  clearTunnel(_names, *_nameServers);
}

void clearTunnel(const TunnelNames& names, NameServers& nameServers) {
  // The interface goes before the name servers come back, so nothing that watches them takes
  // the tunnel for still up.
  removeRouting(names);
  nameServers.restore(names.interfaceName);
  // A device that was killed leaves its socket; a live one belongs to nobody else but us.
  const auto socket = uapiSocketPath(names.interfaceName);
  if (access(socket.c_str(), F_OK) == 0 && !uapiGet(socket).ok()) unlink(socket.c_str());
}

}  // namespace kivo::tunnel
