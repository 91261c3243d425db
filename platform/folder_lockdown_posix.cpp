#include "platform/folder_lockdown.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kivo::platform {

namespace {

MaybeError _errno(const std::filesystem::path& path) {
  return Error{path.string() + ": " + std::strerror(errno)};
}

}  // namespace

// The daemon runs as root, so owner root with owner-only modes is what the Windows access
// list grants: a caller who may not take the folder over fails here, as icacls would.
MaybeError lockDownFolder(const std::filesystem::path& folder) {
  if (chown(folder.c_str(), geteuid(), getegid()) != 0) return _errno(folder);
  if (chmod(folder.c_str(), 0700) != 0) return _errno(folder);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const auto& path = entry.path();
    if (lchown(path.c_str(), geteuid(), getegid()) != 0) return _errno(path);
    if (entry.is_symlink()) continue;
    if (chmod(path.c_str(), entry.is_directory() ? 0700 : 0600) != 0) return _errno(path);
  }
  if (error) return Error{folder.string() + ": " + error.message()};
  return std::nullopt;
}

// Symbolic links are removed, never followed.
MaybeError removeFolderTree(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (error) return Error{folder.string() + ": " + error.message()};
  return std::nullopt;
}

}  // namespace kivo::platform
