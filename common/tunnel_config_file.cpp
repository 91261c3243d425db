#include "common/tunnel_config_file.h"

#include <charconv>
#include <regex>

#include "common/base64.h"
#include "common/ip_address.h"

namespace kivo::common {

namespace {

// Far more than ten lines of the longest values; a larger file is not ours.
constexpr size_t _maxSize = 4096;

std::vector<std::string_view> _split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + separator.size();
  }
}

Error _bad(int line, std::string_view what) {
  return Error{"kivo.conf line " + std::to_string(line) + ": " + std::string(what)};
}

bool _key(std::string_view text, Key& key) {
  const auto bytes = base64Decode(text);
  if (!bytes || bytes->size() != key.size()) return false;
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return true;
}

bool _number(std::string_view text, uint32_t max, uint32_t& value) {
  if (text.empty() || text.size() > 5 || (text.size() > 1 && text[0] == '0')) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value <= max;
}

// "<address4>/32" and optionally ", <address6>/128"; a zone has no place in a tunnel address.
bool _addresses(std::string_view text, TunnelConfig& config) {
  const auto parts = _split(text, ", ");
  if (parts.size() > 2) return false;
  if (!parts[0].ends_with("/32")) return false;
  const std::string_view v4 = parts[0].substr(0, parts[0].size() - 3);
  if (ipFamily(v4) != IpFamily::v4) return false;
  config.address4 = v4;
  if (parts.size() == 2) {
    if (!parts[1].ends_with("/128")) return false;
    const std::string_view v6 = parts[1].substr(0, parts[1].size() - 4);
    if (ipFamily(v6) != IpFamily::v6 || v6.find('%') != std::string_view::npos) {
      return false;
    }
    config.address6 = v6;
  }
  return true;
}

bool _nameServers(std::string_view text, TunnelConfig& config) {
  const auto parts = _split(text, ", ");
  if (parts.size() > 4) return false;
  for (const auto part : parts) {
    if (!ipFamily(part) || part.find('%') != std::string_view::npos) return false;
    config.dns.emplace_back(part);
  }
  return true;
}

bool _endpoint(std::string_view text, TunnelConfig& config) {
  static const std::regex pattern("^[a-z0-9.\\-]{1,253}:[0-9]{1,5}$");
  if (!std::regex_match(text.begin(), text.end(), pattern)) return false;
  const size_t colon = text.rfind(':');
  uint32_t port = 0;
  if (!_number(text.substr(colon + 1), 65535, port) || port == 0) return false;
  config.endpointHost = text.substr(0, colon);
  config.endpointPort = static_cast<uint16_t>(port);
  return true;
}

}  // namespace

Result<TunnelConfig> parseTunnelConfig(std::string_view text, int* refusedLine) {
  if (refusedLine) *refusedLine = 0;
  if (text.size() > _maxSize) return Error{"kivo.conf is too large"};
  if (!text.ends_with("\r\n")) return Error{"kivo.conf does not end with CR LF"};
  const auto lines = _split(text.substr(0, text.size() - 2), "\r\n");
  if (lines.size() != 10) return Error{"kivo.conf must have ten lines"};

  TunnelConfig config;
  // Each line: its fixed start, then a value read by `read` (none for a fixed line).
  struct Line {
    std::string_view prefix;
    bool (*read)(std::string_view, TunnelConfig&);
    std::string_view what;
  };
  static const Line expected[10]{
      {"[Interface]", nullptr, "expected [Interface]"},
      {"PrivateKey = ", [](std::string_view v, TunnelConfig& c) { return _key(v, c.privateKey); },
       "bad private key"},
      {"Address = ", _addresses, "bad addresses"},
      {"DNS = ", _nameServers, "bad name servers"},
      {"", nullptr, "expected an empty line"},
      {"[Peer]", nullptr, "expected [Peer]"},
      {"PublicKey = ", [](std::string_view v, TunnelConfig& c) { return _key(v, c.peerKey); },
       "bad public key"},
      {"Endpoint = ", _endpoint, "bad endpoint"},
      {"AllowedIPs = 0.0.0.0/0, ::/0", nullptr, "expected every address allowed"},
      {"PersistentKeepalive = ",
       [](std::string_view v, TunnelConfig& c) {
         uint32_t seconds = 0;
         if (!_number(v, 65535, seconds)) return false;
         c.keepalive = static_cast<uint16_t>(seconds);
         return true;
       },
       "bad keepalive"},
  };
  for (int i = 0; i < 10; ++i) {
    const Line& rule = expected[i];
    const std::string_view line = lines[i];
    const bool fits = rule.read ? line.starts_with(rule.prefix) &&
                                      rule.read(line.substr(rule.prefix.size()), config)
                                : line == rule.prefix;
    if (fits) continue;
    if (refusedLine) *refusedLine = i + 1;
    return _bad(i + 1, rule.what);
  }
  return config;
}

}  // namespace kivo::common
