#include "platform/file_io.h"

#include "platform/windows_api_win.h"

namespace kivo::platform {

// Permission bits mean nothing here: the folder's access list protects the file. A read-only
// attribute left from elsewhere would only keep it from being replaced.
MaybeError writePrivateFile(const std::filesystem::path& path, std::string_view content) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return lastError(path);
  while (!content.empty()) {
    DWORD wrote = 0;
    const auto chunk = static_cast<DWORD>(std::min<size_t>(content.size(), 1u << 30));
    if (!WriteFile(file.get(), content.data(), chunk, &wrote, nullptr)) return lastError(path);
    content.remove_prefix(wrote);
  }
  return std::nullopt;
}

}  // namespace kivo::platform
