/*
 * Puts the firewall up and takes it down by calling two C entry points of the tunnel library,
 * found by name at each call. Both calls follow one path: load the library from a folder, look up
 * the entry, convert the path to UTF-16, and turn the returned number and message buffer into a
 * MaybeError.
 */
#include "daemon/lockdown.h"

#include <cstdint>
#include <string>

#include "daemon/device_key.h"
#include "platform/library.h"
#include "platform/text_encoding.h"

namespace kivo::daemon {

namespace {

using HoldEntry = int32_t(const char16_t* configPath, const char* configText, uint32_t flags,
                          char* message, uint32_t size);
using ReleaseEntry = int32_t(const char16_t* configPath, char* message, uint32_t size);

constexpr uint32_t _keepEndpointLetOut = 1;

// `Entry` must match the exported function's signature exactly, since the cast from the symbol
// checks nothing.
template <class Entry>
Result<Entry*> _entry(const std::filesystem::path& folder, const char* name) {
  const auto library =
      platform::Library::loadFromFolder(folder, platform::Library::fileNameOf("tunnel"));
  if (!library.ok()) return library.error();
  auto* entry = reinterpret_cast<Entry*>(library.value().symbol(name));
  if (!entry) return Error{"the tunnel library has no " + std::string(name)};
  return entry;
}

// Nonzero means success. The callers zero the buffer first, so an entry that fails without writing
// a message gets the general text.
MaybeError _answer(int32_t done, const char* message) {
  if (done) return std::nullopt;
  return Error{message[0] ? message : "the firewall could not be changed"};
}

std::u16string _wide(const std::filesystem::path& path) {
  return platform::utf8ToUtf16(platform::pathToUtf8(path));
}

}  // namespace

MaybeError holdLockdown(const std::filesystem::path& config, std::string_view configText,
                        EndpointAddress endpoint) {
  const auto hold = _entry<HoldEntry>(exeDir(), "KivoLockdownHold");
  if (!hold.ok()) return hold.error();
  char message[512] = {};
  // A string_view need not end in a null character, which the C entry relies on.
  const std::string text(configText);
  const uint32_t flags = endpoint == EndpointAddress::asLetOut ? _keepEndpointLetOut : 0;
  return _answer(hold.value()(_wide(config).c_str(), text.c_str(), flags, message, sizeof message),
                 message);
}

// The library comes from the caller's folder here, not from the program's own as in a hold.
MaybeError releaseLockdown(const std::filesystem::path& config,
                           const std::filesystem::path& libraryFolder) {
  const auto release = _entry<ReleaseEntry>(libraryFolder, "KivoLockdownRelease");
  if (!release.ok()) {
    return Error{"The firewall, routes and name servers of the tunnel could not be taken down: " +
                 release.error().message};
  }
  char message[512] = {};
  return _answer(release.value()(_wide(config).c_str(), message, sizeof message), message);
}

}  // namespace kivo::daemon
