// The tunnel library: runs as the tunnel service, brings the WireGuard tunnel of the given
// configuration up, reports running once it is fully up, and takes it down on the stop. The
// firewall stays: it is the manager's (lockdown_entry.cpp).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "common/tunnel_config_file.h"
#include "platform/file_io.h"
#include "platform/service_process.h"
#include "platform/text_encoding.h"
#include "tunnel_lib/linux_tunnel.h"
#include "tunnel_lib/tunnel_guard.h"

namespace {

using namespace kivo;
using namespace kivo::platform;

enum _ExitCode : uint32_t { _badConfig = 1, _notUp = 2, _deviceEnded = 3 };

void _say(const std::string& text) {
  std::fprintf(stderr, "kivo tunnel: %s\n", text.c_str());
}

std::shared_ptr<tunnel::NameServers> _nameServersOf(const tunnel::TunnelNames& names) {
  return std::make_shared<tunnel::NameServers>(tunnel::systemResolverFile, names.resolverBackup,
                                               tunnel::busctlResolved());
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t WireGuardTunnelService(
    const char16_t* configPath) {
  const std::filesystem::path path = utf16ToUtf8(configPath);
  const std::string serviceName = "WireGuardTunnel$" + path.stem().string();
  bool ranWell = false;
  const auto failure = runAsService(serviceName, [&](ServiceSession& session) {
    const auto text = readFile(path);
    if (!text.ok()) {
      _say(text.error().message);
      return ServiceExit{.serviceSpecific = true, .code = _badConfig};
    }
    const auto config = common::parseTunnelConfig(text.value());
    if (!config.ok()) {
      _say(config.error().message);
      return ServiceExit{.serviceSpecific = true, .code = _badConfig};
    }
    const auto names = tunnel::TunnelNames::forConfig(path);
    const auto nameServers = _nameServersOf(names);
    auto lockFile = path;
    lockFile.replace_extension(".lock");
    // Before any thread starts: the guardian is a plain copy of this process.
    auto guard = tunnel::TunnelGuard::start(
        lockFile, [&] { tunnel::LinuxTunnel(names, nameServers).down(); });
    if (!guard.ok()) {
      _say(guard.error().message);
      return ServiceExit{.serviceSpecific = true, .code = _notUp};
    }
    tunnel::LinuxTunnel tunnel(names, nameServers);
    std::atomic<bool> deviceEnded{false};
    // A device that ends by itself ends the service, which then reports the truth: stopped.
    const auto error = tunnel.up(config.value(), [&deviceEnded] {
      deviceEnded = true;
      kill(getpid(), SIGTERM);
    });
    if (error) {
      guard.value().release();
      _say(error->message);
      return ServiceExit{.serviceSpecific = true, .code = _notUp};
    }
    session.report(ServiceState::running);
    while (const auto control = session.nextControl()) {
      if (*control != ServiceControl::interrogate) break;
    }
    session.report(ServiceState::stopPending);
    tunnel.down();
    guard.value().release();
    if (deviceEnded) {
      _say("the WireGuard device ended");
      return ServiceExit{.serviceSpecific = true, .code = _deviceEnded};
    }
    ranWell = true;
    return ServiceExit{};
  });
  if (failure) _say(failure->message);
  return !failure && ranWell;
}

// Run by systemd once the tunnel service's processes are gone, however they ended: takes down
// what the tunnel left (device, routes, name servers). The firewall stays: it is the manager's.
extern "C" __attribute__((visibility("default"))) int32_t KivoTunnelCleanup(
    const char16_t* configPath) {
  const auto names = tunnel::TunnelNames::forConfig(utf16ToUtf8(configPath));
  tunnel::LinuxTunnel(names, _nameServersOf(names)).down();
  return 1;
}
