#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace kivo::platform {

// The whole content of a file; an error when it holds more than `limit` bytes, of which no
// more are read.
Result<std::string> readFile(const std::filesystem::path& path, size_t limit = SIZE_MAX);

// Writes `content` as the whole file (created or truncated), readable and writable by its
// owner only.
MaybeError writePrivateFile(const std::filesystem::path& path, std::string_view content);

// The same, written beside `path`, flushed and renamed over it: a reader, a crash or a power
// loss finds the old file or the new one, never a part of either. `beforeRename` runs once the
// new file is whole; its error leaves `path` as it was.
MaybeError replacePrivateFile(const std::filesystem::path& path, std::string_view content,
                              const std::function<MaybeError()>& beforeRename = {});

}  // namespace kivo::platform
