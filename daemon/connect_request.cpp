#include "daemon/connect_request.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>

#include "common/ip_address.h"
#include "daemon/member_name.h"

namespace kivo::daemon {

namespace {

// Compiled once, on first use: every kivod ctl run would pay for them at start.
const std::regex& _endpointPattern() {
  static const std::regex pattern("^[a-z0-9.\\-]{1,253}:[0-9]{1,5}$");
  return pattern;
}

const std::regex& _keyPattern() {
  static const std::regex pattern("^[A-Za-z0-9+/]{43}=$");
  return pattern;
}

// Longer texts cannot match; the bound also keeps the matcher's work small.
constexpr size_t _longestEndpoint = 253 + 1 + 5;
// 32 bytes in base64: ten full groups of three and one of two make 11 * 4 = 44 characters, the
// last a '='.
constexpr size_t _keyLength = 44;

bool _matches(const std::string& text, const std::regex& pattern, size_t longest) {
  return text.size() <= longest && std::regex_match(text, pattern);
}

// The pattern lets 0 and 65536 to 99999 through, which no tunnel can reach.
bool _portInRange(const std::string& endpoint) {
  // Relies on the pattern having matched first: it ensures a colon with one to five digits after
  // it, so stoul neither throws nor overflows.
  const auto port = std::stoul(endpoint.substr(endpoint.rfind(':') + 1));
  return port >= 1 && port <= 65535;
}

bool _readString(const nlohmann::json& value, std::string& field) {
  // A null leaves the field as it stands.
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  field = value.get<std::string>();
  return true;
}

bool _readList(const nlohmann::json& value, std::vector<std::string>& field) {
  // A second spelling of the member replaces the list instead of adding to it.
  field.clear();
  if (value.is_null()) return true;
  if (!value.is_array()) return false;
  for (const auto& entry : value) {
    // A null entry stays in the list as an empty text and counts towards its size.
    field.emplace_back();
    if (!_readString(entry, field.back())) return false;
  }
  return true;
}

}  // namespace

std::optional<ConnectRequest> decodeConnectRequest(const nlohmann::json& object) {
  if (!object.is_object()) return std::nullopt;
  ConnectRequest request;
  const std::pair<const char*, std::string*> strings[] = {
      {"endpoint", &request.endpoint},      {"server_pubkey", &request.serverPubkey},
      {"address4", &request.address4},      {"address6", &request.address6},
      {"private_key", &request.privateKey},
  };
  // Members come in byte order of their names, so "DNS" is read before "dns" and the latter's list
  // stays.
  for (const auto& [name, value] : object.items()) {
    bool ok = true;
    if (isMember(name, "dns")) ok = _readList(value, request.dns);
    for (const auto& [member, field] : strings) {
      if (isMember(name, member)) ok = _readString(value, *field);
    }
    if (!ok) return std::nullopt;
  }
  return request;
}

std::optional<std::string> validate(const ConnectRequest& request) {
  if (!_matches(request.endpoint, _endpointPattern(), _longestEndpoint) ||
      !_portInRange(request.endpoint)) {
    return "endpoint";
  }
  if (!_matches(request.serverPubkey, _keyPattern(), _keyLength)) return "server key";
  if (common::ipFamily(request.address4) != common::IpFamily::v4) return "address4";
  if (!request.address6.empty() && common::ipFamily(request.address6) != common::IpFamily::v6) {
    return "address6";
  }
  if (!request.privateKey.empty() && !_matches(request.privateKey, _keyPattern(), _keyLength)) {
    return "private key";
  }
  if (request.dns.empty() || request.dns.size() > 4) return "dns";
  for (const auto& entry : request.dns) {
    if (!common::ipFamily(entry)) return "dns";
  }
  return std::nullopt;
}

}  // namespace kivo::daemon
