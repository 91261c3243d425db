#include "tunnel_host/tunnel_host.h"

#include <cstdint>
#include <cstdio>

#include "platform/library.h"

namespace kivo::tunnel_host {

namespace {

enum ExitCode { _ok = 0, _usage = 1, _noLibrary = 2, _noEntry = 3, _serviceFailed = 4 };

using TunnelServiceEntry = int32_t(const char16_t* configPath);

}  // namespace

int runTunnelHost(const std::vector<std::u16string>& arguments) {
  if (arguments.size() != 2 || arguments[0] != u"/service") return _usage;
  const auto library =
      platform::Library::loadFromTrustedFolders(platform::Library::fileNameOf("tunnel"));
  if (!library.ok()) {
    std::fprintf(stderr, "kivo-tunnel: %s\n", library.error().message.c_str());
    return _noLibrary;
  }
  auto* entry =
      reinterpret_cast<TunnelServiceEntry*>(library.value().symbol("WireGuardTunnelService"));
  if (!entry) return _noEntry;
  return entry(arguments[1].c_str()) != 0 ? _ok : _serviceFailed;
}

}  // namespace kivo::tunnel_host
