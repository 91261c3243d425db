#include "platform/system_folders.h"

#include <cstdlib>
#include <system_error>

namespace kivo::platform {

std::filesystem::path programDataFolder() {
  const char* value = std::getenv("ProgramData");
  if (value && *value) return value;
  return "/var/lib";
}

std::filesystem::path systemLibraryFolder() {
  return "/usr/lib";
}

std::optional<std::filesystem::path> executablePath() {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}

std::filesystem::path controlChannelPath() {
  const char* value = std::getenv("KIVO_RUNTIME_DIR");
  const std::filesystem::path folder = value && *value ? value : "/run/kivo";
  return folder / "kivo-manager";
}

std::string executableFileName(std::string_view stem) {
  return std::string(stem);
}

}  // namespace kivo::platform
