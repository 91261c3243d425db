#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::common {

// Standard base64 with padding.
std::string base64Encode(std::span<const uint8_t> bytes);

// Only the standard alphabet, padded to a multiple of four characters.
std::optional<std::vector<uint8_t>> base64Decode(std::string_view text);

}  // namespace kivo::common
