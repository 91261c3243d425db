#pragma once

#include <optional>
#include <string_view>

namespace kivo::common {

enum class IpFamily { v4, v6 };

// The family of an IP address text, none when it is not one. IPv4 is dotted decimal with
// four parts of 0 to 255 without leading zeros. IPv6 may end in an embedded IPv4 address
// (the IPv4-mapped form included) and carry a zone after "%": an interface name or number
// of letters, digits, ".", "_" and "-".
std::optional<IpFamily> ipFamily(std::string_view text);

}  // namespace kivo::common
