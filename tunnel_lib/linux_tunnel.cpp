#include "tunnel_lib/linux_tunnel.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tunnel_lib/kill_switch.h"
#include "tunnel_lib/routing.h"
#include "tunnel_lib/wireguard_uapi.h"

namespace kivo::tunnel {

namespace {

std::string _endpointText(const std::string& address, uint16_t port) {
  const bool ipv6 = address.find(':') != std::string::npos;
  return (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

std::string _deviceSettings(const TunnelConfig& config, const TunnelNames& names,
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

Result<std::string> resolveEndpoint(const std::string& host) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  if (const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found); code != 0) {
    return Error{"endpoint " + host + ": " + gai_strerror(code)};
  }
  // IPv4 first, as the daemon's endpoints are written.
  const addrinfo* chosen = found;
  for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET) {
      chosen = entry;
      break;
    }
  }
  char text[INET6_ADDRSTRLEN] = {};
  const void* address =
      chosen->ai_family == AF_INET
          ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(chosen->ai_addr)->sin_addr)
          : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(chosen->ai_addr)->sin6_addr);
  inet_ntop(chosen->ai_family, address, text, sizeof text);
  freeaddrinfo(found);
  return std::string(text);
}

LinuxTunnel::LinuxTunnel(TunnelNames names, std::filesystem::path resolverFile)
    : _names(std::move(names)), _resolver(std::move(resolverFile), _names.resolverBackup) {}

LinuxTunnel::~LinuxTunnel() {
  if (_device) down();
}

MaybeError LinuxTunnel::up(const TunnelConfig& config, std::function<void()> onDeviceEnd) {
  down();
  const auto endpoint = resolveEndpoint(config.endpointHost);
  if (!endpoint.ok()) return endpoint.error();

  const auto failed = [this](Error error) -> MaybeError {
    down();
    return error;
  };
  // The firewall first: nothing leaves beside the tunnel while the rest is set up.
  const KillSwitchRules rules{.interfaceName = _names.interfaceName,
                              .endpointAddress = endpoint.value(),
                              .endpointPort = config.endpointPort,
                              .mark = _names.mark,
                              .carriesIpv6 = !config.address6.empty()};
  if (auto error = applyKillSwitch(rules)) return failed(*error);
  auto device = WireguardProcess::start(_names.interfaceName, std::move(onDeviceEnd));
  if (!device.ok()) return failed(device.error());
  _device = std::move(device).value();
  if (auto error = uapiSet(uapiSocketPath(_names.interfaceName),
                           _deviceSettings(config, _names, endpoint.value()))) {
    return failed(*error);
  }
  if (auto error = addRouting(_names, config)) return failed(*error);
  if (auto error = _resolver.apply(config.dns)) return failed(*error);
  return std::nullopt;
}

void LinuxTunnel::down() {
  // The name servers first: they are the one change that outlives this process unnoticed.
  _resolver.restore();
  if (_device) {
    _device->stop();
    _device.reset();
  }
  removeRouting(_names);
  // A device that was killed leaves its socket; a live one belongs to nobody else but us.
  if (access(uapiSocketPath(_names.interfaceName).c_str(), F_OK) == 0 &&
      !uapiGet(uapiSocketPath(_names.interfaceName)).ok()) {
    unlink(uapiSocketPath(_names.interfaceName).c_str());
  }
  removeKillSwitch(_names.interfaceName);
}

}  // namespace kivo::tunnel
