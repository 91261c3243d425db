/*
 * Gives the Linux folders as fixed paths. Where KIVO_DEV_OVERRIDES is defined, an environment
 * variable can replace some of them; otherwise testOverride() returns nothing and each value_or
 * falls to its default.
 */
#include "platform/system_folders.h"

#include <cstdlib>
#include <system_error>

#include "platform/test_override_posix.h"

namespace kivo::platform {

std::optional<std::filesystem::path> testOverride([[maybe_unused]] const char* name) {
#ifdef KIVO_DEV_OVERRIDES
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset.
  if (value && *value) return value;
#endif
  return std::nullopt;
}

std::filesystem::path programDataFolder() {
  return testOverride("ProgramData").value_or("/var/lib");
}

std::filesystem::path systemLibraryFolder() {
  return "/usr/lib";
}

std::optional<std::filesystem::path> executablePath() {
  std::error_code error;
  // Linux adds " (deleted)" to this link's target once the running file has been removed.
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return path;
}

std::filesystem::path controlChannelPath() {
  return testOverride("KIVO_RUNTIME_DIR").value_or("/run/kivo") / "kivo-manager";
}

std::optional<std::filesystem::path> trustedProgramsFolder() {
  return testOverride("KIVO_PROGRAMS_DIR").value_or("/usr/local/lib/kivo");
}

std::string executableFileName(std::string_view stem) {
  return std::string(stem);
}

}  // namespace kivo::platform
