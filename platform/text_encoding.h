#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kivo::platform {

// Conversions between UTF-8 and UTF-16; broken sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
std::string utf16ToUtf8(std::u16string_view text);

// A path as UTF-8 text, whatever the system's own encoding of paths.
std::string pathToUtf8(const std::filesystem::path& path);

}  // namespace kivo::platform
