// The tunnel library's firewall entries, called by the manager service, which keeps the
// person's intent across every tunnel it starts: hold from a connect (and again when a
// restarted manager takes the connection up), release at the disconnect, at an uninstall and
// at the manager's first start after a boot.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/text_encoding.h"
#include "tunnel_lib/lockdown.h"

namespace {

using namespace kivo;

std::mutex _change;
std::unique_ptr<tunnel::Lockdown> _held;

std::shared_ptr<tunnel::NameServers> _nameServers(const std::filesystem::path& config) {
  return std::make_shared<tunnel::NameServers>(
      tunnel::systemResolverFile, tunnel::TunnelNames::forConfig(config).resolverBackup,
      tunnel::busctlResolved());
}

int32_t _answer(const MaybeError& error, char* message, uint32_t size) {
  if (!error) return 1;
  if (message && size > 0) {
    const size_t length = std::min<size_t>(error->message.size(), size - 1);
    std::memcpy(message, error->message.data(), length);
    message[length] = '\0';
  }
  return 0;
}

}  // namespace

// `configText` is the configuration that is to be written at `configPath`; flag 1 keeps the
// endpoint's address let out before.
extern "C" __attribute__((visibility("default"))) int32_t KivoLockdownHold(
    const char16_t* configPath, const char* configText, uint32_t flags, char* message,
    uint32_t size) {
  const std::filesystem::path path = platform::utf16ToUtf8(configPath);
  std::lock_guard lock(_change);
  if (!_held) _held = std::make_unique<tunnel::Lockdown>(path, _nameServers(path));
  return _answer(_held->hold(configText, (flags & 1) == 0), message, size);
}

extern "C" __attribute__((visibility("default"))) int32_t KivoLockdownRelease(
    const char16_t* configPath, char* message, uint32_t size) {
  const std::filesystem::path path = platform::utf16ToUtf8(configPath);
  std::lock_guard lock(_change);
  auto lockdown = std::move(_held);
  if (!lockdown) lockdown = std::make_unique<tunnel::Lockdown>(path, _nameServers(path));
  return _answer(lockdown->release(), message, size);
}
