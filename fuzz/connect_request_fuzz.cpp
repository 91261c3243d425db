// The connect request's checks and the configuration written for what passes them. Whatever
// passes must give exactly the ten lines of kivo.conf, each holding only its own setting, and
// where the tunnel's reading of the file takes it too, it must read back the request's values.
// The input is either the request's JSON object or, after a first byte 0x01, its fields one
// after another, so the checks see texts no JSON text leads to as easily.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "common/tunnel_config_file.h"
#include "daemon/connect_request.h"
#include "daemon/tunnel_config.h"

namespace {

using kivo::daemon::ConnectRequest;

const std::string _deviceKey = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";

void _require(bool holds) {
  if (!holds) std::abort();
}

ConnectRequest _fields(FuzzedDataProvider& input) {
  ConnectRequest request;
  for (auto* field : {&request.endpoint, &request.serverPubkey, &request.address4,
                      &request.address6, &request.privateKey}) {
    *field = input.ConsumeRandomLengthString(300);
  }
  const auto entries = input.ConsumeIntegralInRange(0, 5);
  for (int i = 0; i < entries; ++i) request.dns.push_back(input.ConsumeRandomLengthString(60));
  return request;
}

void _checkConfig(const ConnectRequest& request) {
  const std::string& key = request.privateKey.empty() ? _deviceKey : request.privateKey;
  const std::string config = kivo::daemon::tunnelConfig(request, key);
  std::vector<std::string_view> lines;
  for (std::string_view rest = config; !rest.empty();) {
    const auto end = rest.find("\r\n");
    _require(end != std::string_view::npos);
    lines.push_back(rest.substr(0, end));
    rest.remove_prefix(end + 2);
  }
  _require(lines.size() == 10);
  for (const auto line : lines) {
    _require(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos);
  }
  std::string address = request.address4 + "/32";
  if (!request.address6.empty()) address += ", " + request.address6 + "/128";
  std::string dns;
  for (const auto& entry : request.dns) dns += (dns.empty() ? "" : ", ") + entry;
  const std::string expected[] = {
      "[Interface]",
      "PrivateKey = " + key,
      "Address = " + address,
      "DNS = " + dns,
      "",
      "[Peer]",
      "PublicKey = " + request.serverPubkey,
      "Endpoint = " + request.endpoint,
      "AllowedIPs = 0.0.0.0/0, ::/0",
      "PersistentKeepalive = 25",
  };
  for (size_t i = 0; i < lines.size(); ++i) _require(lines[i] == expected[i]);
  // Keys are base64, addresses and the endpoint plain host text: no value can carry a second
  // setting, a section or a comment.
  const auto onlyOf = [](std::string_view text, std::string_view allowed) {
    return text.find_first_not_of(allowed) == std::string_view::npos;
  };
  const std::string_view alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (const auto& value : {key, request.serverPubkey}) {
    _require(onlyOf(value, std::string(alnum) + "+/="));
  }
  for (const auto& value : {address, dns, request.endpoint}) {
    _require(onlyOf(value, std::string(alnum) + ".:%_-/, "));
  }

  const auto read = kivo::common::parseTunnelConfig(config);
  if (!read.ok()) return;
  const auto& tunnel = read.value();
  _require(tunnel.address4 == request.address4 && tunnel.address6 == request.address6);
  _require(tunnel.dns == request.dns);
  _require(tunnel.endpointHost + ":" + std::to_string(tunnel.endpointPort) == request.endpoint);
  _require(tunnel.keepalive == 25);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<ConnectRequest> request;
  if (size > 0 && data[0] == 0x01) {
    FuzzedDataProvider input(data + 1, size - 1);
    request = _fields(input);
  } else {
    const auto object = nlohmann::json::parse(data, data + size, nullptr, false);
    if (object.is_discarded()) return 0;
    request = kivo::daemon::decodeConnectRequest(object);
  }
  if (!request || kivo::daemon::validate(*request)) return 0;
  _checkConfig(*request);
  return 0;
}
