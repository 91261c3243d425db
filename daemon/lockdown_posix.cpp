#include "daemon/lockdown.h"

#include <cstdint>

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

}  // namespace

MaybeError holdLockdown(const std::filesystem::path& config) {
  return _call("KivoLockdownHold", config);
}

MaybeError releaseLockdown(const std::filesystem::path& config) {
  return _call("KivoLockdownRelease", config);
}

}  // namespace kivo::daemon
