#include "daemon/lockdown.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/file_io.h"
#include "platform/library.h"
#include "platform/text_encoding.h"

namespace kivo::daemon {

namespace {

using LockdownEntry = int32_t(const char16_t* configPath, char* message, uint32_t size);

LockdownEntry* _entry(const char* name) {
  static const auto library =
      platform::Library::loadFromTrustedFolders(platform::Library::fileNameOf("tunnel"));
  return library.ok() ? reinterpret_cast<LockdownEntry*>(library.value().symbol(name)) : nullptr;
}

MaybeError _call(const char* name, const std::filesystem::path& config) {
  auto* entry = _entry(name);
  if (!entry) return std::nullopt;
  char message[512] = {};
  const std::u16string path = platform::utf8ToUtf16(platform::pathToUtf8(config));
  if (entry(path.c_str(), message, sizeof message)) return std::nullopt;
  return Error{message[0] ? message : "the firewall could not be changed"};
}

// Names this run of the system's network: the kernel's boot and, where the kernel tells it,
// the network namespace, which a container gets anew at each of its boots while the kernel's
// boot stays (the namespace's cookie, unlike its inode number, is never handed out twice).
// Empty if unknown.
std::string _bootId() {
  const auto kernel = platform::readFile("/proc/sys/kernel/random/boot_id", 64);
  if (!kernel.ok() || kernel.value().empty()) return {};
  std::string id = kernel.value();
  const int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  uint64_t cookie = 0;
  socklen_t size = sizeof cookie;
  if (probe >= 0 && getsockopt(probe, SOL_SOCKET, SO_NETNS_COOKIE, &cookie, &size) == 0) {
    id += "network " + std::to_string(cookie) + "\n";
  }
  if (probe >= 0) close(probe);
  return id;
}

// Beside the configuration: the boot in which the firewall was last put up.
std::filesystem::path _heldMark(const std::filesystem::path& config) {
  return config.parent_path() / "lockdown.boot";
}

}  // namespace

MaybeError holdLockdown(const std::filesystem::path& config) {
  if (auto error = _call("KivoLockdownHold", config)) return error;
  // By this mark a manager restarted in this boot keeps the firewall; without it, it cannot
  // tell a restart from a boot and takes the firewall down. The firewall stands either way.
  platform::writePrivateFile(_heldMark(config), _bootId());
  return std::nullopt;
}

MaybeError releaseLockdown(const std::filesystem::path& config) {
  if (auto error = _call("KivoLockdownRelease", config)) return error;
  std::error_code ignored;
  std::filesystem::remove(_heldMark(config), ignored);
  return std::nullopt;
}

bool lockdownHeldThisBoot(const std::filesystem::path& config) {
  const auto held = platform::readFile(_heldMark(config), 64);
  const std::string boot = _bootId();
  return held.ok() && !boot.empty() && held.value() == boot;
}

}  // namespace kivo::daemon
