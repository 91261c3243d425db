/*
 * Lists what each service may use and write. Both share the capability, the data folder, the
 * socket folder and the resolver file; the manager adds the control channel's folder and the
 * systemd unit folder.
 */
#include "daemon/service_confinement.h"

#include "daemon/device_key.h"
#include "daemon/tunnel_control.h"
#include "platform/command_line.h"
#include "platform/system_folders.h"
#include "platform/text_encoding.h"

namespace kivo::daemon {

namespace {

constexpr char _networkAdmin[] = "CAP_NET_ADMIN";
constexpr char _resolverFile[] = "/etc/resolv.conf";
constexpr char _wireguardSockets[] = "/run/wireguard";

}  // namespace

platform::ServiceConfinement managerConfinement() {
  return {
      .capabilities = {_networkAdmin},
      .writableFolders = {platform::pathToUtf8(dataDir()),
                          platform::pathToUtf8(platform::controlChannelPath().parent_path()),
                          _wireguardSockets, "/etc/systemd/system"},
      .writableFiles = {_resolverFile},
      .cleanupCommandLine = {},
  };
}

platform::ServiceConfinement tunnelConfinement() {
  const auto host = exeDir() / platform::executableFileName("kivo-tunnel");
  return {
      .capabilities = {_networkAdmin},
      .writableFolders = {platform::pathToUtf8(dataDir()), _wireguardSockets},
      .writableFiles = {_resolverFile},
      .cleanupCommandLine = platform::joinCommandLine(
          {platform::pathToUtf8(host), "/cleanup", platform::pathToUtf8(tunnelConfigPath())}),
  };
}

}  // namespace kivo::daemon
