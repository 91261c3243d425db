#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace kivo::platform {

// A file opened (created when missing, owner-only) and held under an exclusive lock that
// other threads and processes opening it the same way wait for.
class LockedFile {
 public:
  static Result<LockedFile> open(const std::filesystem::path& path);

  LockedFile(LockedFile&& other) noexcept;
  LockedFile& operator=(LockedFile&&) = delete;
  ~LockedFile();

  // The whole content; an error when it holds more than `limit` bytes.
  Result<std::string> readAll(size_t limit = SIZE_MAX) const;
  // Replaces the whole content and flushes it to the disk.
  MaybeError replace(std::string_view content);

 private:
  LockedFile(std::filesystem::path path, intptr_t handle);

  std::filesystem::path _path;
  intptr_t _handle;
};

}  // namespace kivo::platform
