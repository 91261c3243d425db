#include "daemon/connect_request.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>

#include "daemon/ip_address.h"

namespace kivo::daemon {

namespace {

const std::regex _endpointPattern("^[a-z0-9.\\-]{1,253}:[0-9]{1,5}$");
const std::regex _keyPattern("^[A-Za-z0-9+/]{43}=$");
// Longer texts cannot match; the bound also keeps the matcher's work small.
constexpr size_t _longestEndpoint = 253 + 1 + 5;
constexpr size_t _keyLength = 44;

bool _matches(const std::string& text, const std::regex& pattern, size_t longest) {
  return text.size() <= longest && std::regex_match(text, pattern);
}

bool _sameIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

bool _readString(const nlohmann::json& value, std::string& field) {
  if (value.is_null()) return true;
  if (!value.is_string()) return false;
  field = value.get<std::string>();
  return true;
}

bool _readList(const nlohmann::json& value, std::vector<std::string>& field) {
  field.clear();
  if (value.is_null()) return true;
  if (!value.is_array()) return false;
  for (const auto& entry : value) {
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
  for (const auto& [name, value] : object.items()) {
    bool ok = true;
    if (_sameIgnoringCase(name, "dns")) ok = _readList(value, request.dns);
    for (const auto& [member, field] : strings) {
      if (_sameIgnoringCase(name, member)) ok = _readString(value, *field);
    }
    if (!ok) return std::nullopt;
  }
  return request;
}

std::optional<std::string> validate(const ConnectRequest& request) {
  if (!_matches(request.endpoint, _endpointPattern, _longestEndpoint)) return "endpoint";
  if (!_matches(request.serverPubkey, _keyPattern, _keyLength)) return "server key";
  if (ipFamily(request.address4) != IpFamily::v4) return "address4";
  if (!request.address6.empty() && ipFamily(request.address6) != IpFamily::v6) {
    return "address6";
  }
  if (!request.privateKey.empty() && !_matches(request.privateKey, _keyPattern, _keyLength)) {
    return "private key";
  }
  if (request.dns.empty() || request.dns.size() > 4) return "dns";
  for (const auto& entry : request.dns) {
    if (!ipFamily(entry)) return "dns";
  }
  return std::nullopt;
}

}  // namespace kivo::daemon
