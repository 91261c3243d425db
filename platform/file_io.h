#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace kivo::platform {

// The whole content of a file.
Result<std::string> readFile(const std::filesystem::path& path);

// Writes `content` as the whole file (created or truncated), readable and writable by its
// owner only.
MaybeError writePrivateFile(const std::filesystem::path& path, std::string_view content);

}  // namespace kivo::platform
