/*
 * Lays the request's values and the key out as configuration text. They go in unescaped, so the
 * request must have passed validation first.
 */
#include "daemon/tunnel_config.h"

namespace kivo::daemon {

std::string tunnelConfig(const ConnectRequest& request, std::string_view privateKey) {
  // Each address is a single host; an empty address6 leaves the IPv6 part out.
  std::string address = request.address4 + "/32";
  if (!request.address6.empty()) address += ", " + request.address6 + "/128";
  std::string dns;
  // Two entries a and b become "a, b".
  for (const auto& entry : request.dns) dns += (dns.empty() ? "" : ", ") + entry;

  const std::string lines[] = {
      "[Interface]",
      "PrivateKey = " + std::string(privateKey),
      "Address = " + address,
      "DNS = " + dns,
      "",
      "[Peer]",
      "PublicKey = " + request.serverPubkey,
      "Endpoint = " + request.endpoint,
      "AllowedIPs = 0.0.0.0/0, ::/0",
      "PersistentKeepalive = 25",
  };
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace kivo::daemon
