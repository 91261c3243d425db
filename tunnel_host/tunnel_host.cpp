/*
 * Runs one entry of the tunnel library, for the service or for its cleanup, and turns the outcome
 * into an exit code. Both functions check their arguments first, then get the entry or a failure
 * code from _entryOf and pass it the configuration path.
 */
#include "tunnel_host/tunnel_host.h"

#include <cstdint>
#include <cstdio>
#include <variant>

#include "platform/library.h"

namespace kivo::tunnel_host {

namespace {

enum ExitCode { _ok = 0, _usage = 1, _noLibrary = 2, _noEntry = 3, _serviceFailed = 4 };

using TunnelEntry = int32_t(const char16_t* configPath);

// The tunnel library's entry `name`, or the exit code that says why there is none (after a
// line on stderr when the library itself was refused).
std::variant<TunnelEntry*, ExitCode> _entryOf(const char* name) {
  const auto library =
      platform::Library::loadFromTrustedFolders(platform::Library::fileNameOf("tunnel"));
  if (!library.ok()) {
    std::fprintf(stderr, "kivo-tunnel: %s\n", library.error().message.c_str());
    return _noLibrary;
  }
  auto* entry = reinterpret_cast<TunnelEntry*>(library.value().symbol(name));
  // Nothing is printed here, so a library without the entry shows only in exit code 3.
  if (!entry) return _noEntry;
  return entry;
}

}  // namespace

int runTunnelHost(const std::vector<std::u16string>& arguments) {
  if (arguments.size() != 2 || arguments[0] != u"/service") return _usage;
  const auto entry = _entryOf("WireGuardTunnelService");
  if (const auto* failure = std::get_if<ExitCode>(&entry)) return *failure;
  // The entry answers nonzero for success, the reverse of an exit code, hence the swap.
  return std::get<TunnelEntry*>(entry)(arguments[1].c_str()) != 0 ? _ok : _serviceFailed;
}

int runTunnelCleanup(const std::vector<std::u16string>& arguments) {
  if (arguments.size() != 2 || arguments[0] != u"/cleanup") return _usage;
  const auto entry = _entryOf("KivoTunnelCleanup");
  if (const auto* failure = std::get_if<ExitCode>(&entry)) return *failure;
  // What the entry returns does not change the exit code.
  std::get<TunnelEntry*>(entry)(arguments[1].c_str());
  return _ok;
}

}  // namespace kivo::tunnel_host
