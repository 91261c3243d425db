#include "common/ip_address.h"

namespace kivo::common {

namespace {

bool _isDigit(char c) {
  return c >= '0' && c <= '9';
}

bool _isHexDigit(char c) {
  return _isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool _isIpv4(std::string_view text) {
  int parts = 0;
  size_t i = 0;
  for (;;) {
    size_t digits = 0;
    int value = 0;
    while (i < text.size() && _isDigit(text[i]) && digits < 4) {
      value = value * 10 + (text[i] - '0');
      ++digits, ++i;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    if (digits > 1 && text[i - digits] == '0') return false;
    if (++parts == 4) return i == text.size();
    if (i == text.size() || text[i] != '.') return false;
    ++i;
  }
}

// An interface name or number. The address text goes into the tunnel configuration as it
// is, so a zone may not carry line breaks, blanks or separators into it.
bool _isZone(std::string_view zone) {
  if (zone.empty()) return false;
  for (char c : zone) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !_isDigit(c) && c != '.' && c != '_' && c != '-') return false;
  }
  return true;
}

// Counts 16-bit groups; "::" stands for at least one zero group.
bool _isIpv6(std::string_view text) {
  const size_t percent = text.find('%');
  if (percent != std::string_view::npos) {
    if (!_isZone(text.substr(percent + 1))) return false;
    text = text.substr(0, percent);
  }
  int groups = 0;
  bool ellipsis = false;
  if (text.starts_with("::")) {
    ellipsis = true;
    text.remove_prefix(2);
    if (text.empty()) return true;
  }
  while (groups < 8) {
    size_t digits = 0;
    while (digits < text.size() && _isHexDigit(text[digits])) ++digits;
    if (digits < text.size() && text[digits] == '.') {
      // An embedded IPv4 address takes the last two groups.
      if ((!ellipsis && groups != 6) || groups > 6 || !_isIpv4(text)) return false;
      groups += 2;
      text = {};
      break;
    }
    if (digits == 0 || digits > 4) return false;
    ++groups;
    text.remove_prefix(digits);
    if (text.empty()) break;
    if (text[0] != ':' || text.size() == 1) return false;
    text.remove_prefix(1);
    if (text[0] == ':') {
      if (ellipsis) return false;
      ellipsis = true;
      text.remove_prefix(1);
      if (text.empty()) break;
    }
  }
  if (!text.empty()) return false;
  return ellipsis ? groups < 8 : groups == 8;
}

}  // namespace

std::optional<IpFamily> ipFamily(std::string_view text) {
  if (_isIpv4(text)) return IpFamily::v4;
  if (text.find(':') != std::string_view::npos && _isIpv6(text)) return IpFamily::v6;
  return std::nullopt;
}

}  // namespace kivo::common
