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

MaybeError replacePrivateFile(const std::filesystem::path& path, std::string_view content,
                              const std::function<MaybeError()>& beforeRename) {
  auto temporary = path;
  temporary += L".new";
  if (auto error = writePrivateFile(temporary, content)) return error;
  {
    UniqueHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    MaybeError refused;
    if (!file || !FlushFileBuffers(file.get())) refused = lastError(temporary);
    file.reset();
    if (!refused && beforeRename) refused = beforeRename();
    if (refused) {
      DeleteFileW(temporary.c_str());
      return refused;
    }
  }
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!MoveFileExW(temporary.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    auto error = lastError(path);
    DeleteFileW(temporary.c_str());
    return error;
  }
  return std::nullopt;
}

}  // namespace kivo::platform
