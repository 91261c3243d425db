/*
 * Loads the tunnel library and calls its cleanup entry with the configuration path, checking the
 * arguments first so that wrong ones load nothing.
 */
#include <cstdint>

#include "platform/library.h"
#include "tunnel_host/tunnel_host.h"

namespace kivo::tunnel_host {

namespace {

enum ExitCode { _ok = 0, _usage = 1, _noLibrary = 2, _noEntry = 3 };

using TunnelCleanupEntry = int32_t(const char16_t* configPath);

}  // namespace

int runTunnelCleanup(const std::vector<std::u16string>& arguments) {
  if (arguments.size() != 2 || arguments[0] != u"/cleanup") return _usage;
  const auto library =
      platform::Library::loadFromTrustedFolders(platform::Library::fileNameOf("tunnel"));
  if (!library) return _noLibrary;
  auto* entry = reinterpret_cast<TunnelCleanupEntry*>(library->symbol("KivoTunnelCleanup"));
  if (!entry) return _noEntry;
  // The entry's answer is dropped: 0 means only that the entry was called and returned.
  entry(arguments[1].c_str());
  return _ok;
}

}  // namespace kivo::tunnel_host
