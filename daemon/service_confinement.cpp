#include "daemon/service_confinement.h"

#include "daemon/daemon_side.h"
#include "daemon/device_key.h"
#include "daemon/tunnel_control.h"
#include "platform/command_line.h"
#include "platform/system_folders.h"
#include "platform/text_encoding.h"

namespace kivo::daemon {

namespace {

constexpr char _networkAdmin[] = "CAP_NET_ADMIN";
constexpr char _wireguardSockets[] = "/run/wireguard";
// Where a development install's manager writes the tunnel's unit.
constexpr char _unitFolder[] = "/etc/systemd/system";
// The tunnel routes replies by the firewall mark (tunnel_lib/routing.cpp).
constexpr char _validMark[] = "/proc/sys/net/ipv4/conf/all/src_valid_mark";

// What both services may change besides their own folders, here alone. The resolver file is
// written in place; written by a rename over it, its entry becomes its folder, "/etc"
// (systemd's ReadWritePaths= takes either).
std::vector<std::string> _sharedFolders() {
  return {platform::pathToUtf8(dataDir()), _wireguardSockets};
}
std::vector<std::string> _sharedFiles() {
  return {"/etc/resolv.conf"};
}

}  // namespace

platform::ServiceConfinement managerConfinement() {
  return managerConfinementIn(exeDir());
}

platform::ServiceConfinement managerConfinementIn(const std::filesystem::path& programs) {
  auto folders = _sharedFolders();
  folders.push_back(platform::pathToUtf8(platform::controlChannelPath().parent_path()));
  if (programs != packagedProgramsFolder) folders.push_back(_unitFolder);
  return {
      .capabilities = {_networkAdmin},
      .writableFolders = folders,
      .writableFiles = _sharedFiles(),
      .cleanupCommandLine = {},
  };
}

platform::ServiceConfinement tunnelConfinement() {
  const auto host = exeDir() / platform::executableFileName("kivo-tunnel");
  auto files = _sharedFiles();
  files.push_back(_validMark);
  return {
      .capabilities = {_networkAdmin},
      .writableFolders = _sharedFolders(),
      .writableFiles = files,
      .cleanupCommandLine = platform::joinCommandLine(
          {platform::pathToUtf8(host), "/cleanup", platform::pathToUtf8(tunnelConfigPath())}),
  };
}

}  // namespace kivo::daemon
