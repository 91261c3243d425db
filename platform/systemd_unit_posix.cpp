/*
 * Writes a service record as a systemd unit, reads it back, translates what systemd shows of a
 * unit, and talks to systemd from inside the service. The unit carries the whole record in a
 * marked comment line, so reading back never has to interpret the settings. Installed units and
 * running services are matched by the name that unitNameOf gives, so a change of that mapping
 * would stop startedBySystemdAs from recognising services under their earlier unit names.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "platform/command_line.h"
#include "platform/file_io.h"
#include "platform/service_registry_posix.h"
#include "platform/system_command_posix.h"
#include "platform/systemd_posix.h"

namespace kivo::platform {

namespace {

// Starts with "#", so systemd skips the line. Writer and reader share this text; units written
// with another mark would no longer be read back.
constexpr char _recordMark[] = "# kivo-record: ";

// Refuses line breaks above all, as one inside a value would start a new setting in the unit. The
// bytes are taken as unsigned so that UTF-8 text, with bytes from 0x80 up, passes.
bool _plain(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// One argument of a command line in a unit: quoted, with systemd's specifiers and variables
// taken literally.
std::string _quoted(std::string_view argument) {
  // Backslash and quote get a backslash in front, percent and dollar are doubled: 50% becomes
  // "50%%" and $HOME becomes "$$HOME".
  std::string out = "\"";
  for (const char c : argument) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '%' || c == '$') out += c;
    out += c;
  }
  return out + "\"";
}

Result<std::string> _unitCommand(const std::string& commandLine) {
  const auto parts = splitCommandLine(commandLine);
  if (parts.empty() || !parts.front().starts_with('/')) {
    return Error{"The service's program is not given by its full path."};
  }
  std::string out;
  for (const auto& part : parts) {
    if (!_plain(part)) return Error{"The service's command line holds a control character."};
    out += (out.empty() ? "" : " ") + _quoted(part);
  }
  return out;
}

// Adds no quotes, so an item with a space would read as two. Callers pass items that are already
// quoted or have gone through _simplePath.
std::string _joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : " ") + item;
  return out;
}

// What neither service needs: both run as root with the one capability, so these keep a fault
// in them (or in nft, ip and wireguard-go, which they run) from reaching the rest of the system.
// The README says which settings stay off, and why.
constexpr char _hardening[] =
    "NoNewPrivileges=yes\n"
    "ProtectSystem=strict\n"
    "ProtectHome=yes\n"
    "PrivateTmp=yes\n"
    "UMask=0077\n"
    // The tunnel's device only, besides /dev/null and the random sources.
    "DevicePolicy=closed\n"
    "DeviceAllow=/dev/net/tun rw\n"
    // Read-only /proc/sys; the tunnel's one sysctl is made writable again by its file list.
    "ProtectKernelTunables=yes\n"
    "ProtectKernelModules=yes\n"
    "ProtectKernelLogs=yes\n"
    "ProtectControlGroups=yes\n"
    "ProtectClock=yes\n"
    "ProtectHostname=yes\n"
    "ProtectProc=invisible\n"
    "RestrictNamespaces=yes\n"
    "RestrictAddressFamilies=AF_UNIX AF_NETLINK AF_INET AF_INET6\n"
    "RestrictRealtime=yes\n"
    "RestrictSUIDSGID=yes\n"
    "LockPersonality=yes\n"
    "MemoryDenyWriteExecute=yes\n"
    "SystemCallArchitectures=native\n"
    "SystemCallFilter=@system-service\n"
    "SystemCallErrorNumber=EPERM\n";

// Refuses the characters that would need quoting or escaping in the unquoted lists of the unit.
bool _simplePath(const std::string& path) {
  return path.starts_with('/') && _plain(path) &&
         path.find_first_of(" \"'\\%$") == std::string::npos;
}

}  // namespace

bool systemdRuns() {
#ifdef KIVO_DEV_OVERRIDES
  // Tests keep their services in a folder of their own, under our own manager.
  if (const char* state = std::getenv("KIVO_SERVICE_STATE_DIR"); state && *state) return false;
#endif
  std::error_code ignored;
  return std::filesystem::is_directory("/run/systemd/system", ignored);
}

std::string unitNameOf(const std::string& serviceName) {
  std::string unit;
  for (const unsigned char c : serviceName) {
    if (c == '$') {
      unit += '@';
    } else if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == ':') {
      // Other characters become "_", so "My App" gives "my_app.service". The character is unsigned
      // because isalnum and tolower do not accept negative values.
      unit += static_cast<char>(std::tolower(c));
    } else {
      unit += '_';
    }
  }
  return unit + ".service";
}

std::string templateUnitOf(const std::string& unit) {
  const auto at = unit.find('@');
  const auto dot = unit.rfind('.');
  // The last dot must leave at least one character after the "@". In "wireguardtunnel@.service"
  // the "@" is at 15 and the dot at 16, so the template itself counts as no instance.
  if (at == std::string::npos || dot == std::string::npos || dot <= at + 1) return {};
  return unit.substr(0, at + 1) + unit.substr(dot);
}

Result<std::string> unitFileOf(const ServiceRecord& record) {
  const auto start = _unitCommand(record.commandLine);
  if (!start.ok()) return start.error();
  if (!_plain(record.displayName) || !_plain(record.description)) {
    return Error{"The service's names hold a control character."};
  }
  const auto& confinement = record.confinement;
  std::ostringstream unit;
  // The record must stay on one line, since the reader takes just the marked line. With
  // Type=notify a start is complete once READY=1 arrives, which notifySystemd sends, and
  // NotifyAccess=main accepts it from the main process only.
  unit << "# Made by Kivo for its service \"" << record.name << "\"; removed with it.\n"
       << _recordMark << recordText(record) << "\n\n"
       << "[Unit]\n"
       << "Description=" << record.displayName << "\n"
       << "\n[Service]\n"
       << "Type=notify\n"
       << "NotifyAccess=main\n"
       << "ExecStart=" << start.value() << "\n";
  // systemd runs ExecStopPost after a crash or a failed start as well, so the cleanup does not
  // depend on an orderly stop.
  if (!confinement.cleanupCommandLine.empty()) {
    const auto cleanup = _unitCommand(confinement.cleanupCommandLine);
    if (!cleanup.ok()) return cleanup.error();
    unit << "ExecStopPost=" << cleanup.value() << "\n";
  }
  // A clean exit is not restarted; a failing exit code or a fatal signal is, after a second.
  if (record.restartAfterCrash) unit << "Restart=on-failure\nRestartSec=1\n";
  // As long as the service manager waits for a stop.
  unit << "TimeoutStopSec=15\n";
  std::vector<std::string> environment;
  for (const char* entry : plainEnvironment()) {
    // Skips a null entry, such as the one that closes an environment array.
    if (entry) environment.push_back(_quoted(entry));
  }
  unit << "Environment=" << _joined(environment) << "\n";
  for (const auto& capability : confinement.capabilities) {
    // The "/" is there just to meet the full-path rule of _simplePath, whose character test is
    // what is wanted: "CAP_A CAP_B" fails for its space.
    if (!capability.starts_with("CAP_") || !_simplePath("/" + capability)) {
      return Error{"Not a capability: " + capability};
    }
  }
  // An empty list still writes the line, and systemd then leaves the service no capabilities.
  unit << "CapabilityBoundingSet=" << _joined(confinement.capabilities) << "\n" << _hardening;

  std::vector<std::string> state, runtime, writable;
  for (const auto& folder : confinement.writableFolders) {
    if (!_simplePath(folder)) return Error{"Not a plain full path: " + folder};
    // Normalised before the prefixes are compared: "/var/lib/../x" becomes "/var/x" and is not
    // taken for a state folder.
    const auto path = std::filesystem::path(folder).lexically_normal().string();
    // StateDirectory wants names relative to /var/lib, so "/var/lib/kivo" is written as "kivo".
    // The size test keeps a bare "/var/lib/" from giving an empty name.
    if (path.starts_with("/var/lib/") && path.size() > 9) {
      state.push_back(path.substr(9));
    } else if (path.starts_with("/run/") && path.size() > 5) {
      runtime.push_back(path.substr(5));
    } else {
      writable.push_back(path);
    }
  }
  for (const auto& file : confinement.writableFiles) {
    if (!_simplePath(file)) return Error{"Not a plain full path: " + file};
    // The leading "-" tells systemd to pass over a file that does not exist, where the service
    // would otherwise fail to start.
    writable.push_back("-" + file);
  }
  if (!state.empty()) unit << "StateDirectory=" << _joined(state) << "\nStateDirectoryMode=0700\n";
  if (!runtime.empty()) {
    // Kept when the service stops: other programs' sockets may share them.
    unit << "RuntimeDirectory=" << _joined(runtime) << "\nRuntimeDirectoryPreserve=yes\n";
  }
  if (!writable.empty()) unit << "ReadWritePaths=" << _joined(writable) << "\n";
  // Without an install section, enabling the unit has nothing to link it to, so other start types
  // are not started at boot through it.
  if (record.startType == StartType::automatic) {
    unit << "\n[Install]\nWantedBy=multi-user.target\n";
  }
  return unit.str();
}

Result<ServiceRecord> recordOfUnitFile(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(_recordMark)) return recordOfText(line.substr(std::strlen(_recordMark)));
  }
  return Error{"The unit was not made by Kivo."};
}

ServiceStatus unitStatusOf(const std::string& shown) {
  std::map<std::string, std::string> values;
  std::istringstream lines(shown);
  for (std::string line; std::getline(lines, line);) {
    const auto equals = line.find('=');
    // Splits at the first "=", so a value may hold more of them.
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  // Keys that were not shown read as empty text. The reference stays valid while later lookups add
  // keys, as a map does not move its entries.
  const auto& active = values["ActiveState"];
  ServiceStatus status;
  if (active == "active" || active == "reloading") {
    status.state = ServiceState::running;
  } else if (active == "activating") {
    status.state = ServiceState::startPending;
  } else if (active == "deactivating") {
    status.state = ServiceState::stopPending;
  }
  status.acceptsStop = status.state == ServiceState::running;
  // A missing or empty MainPID gives 0.
  status.processId = static_cast<uint32_t>(std::strtoul(values["MainPID"].c_str(), nullptr, 10));
  const auto& result = values["Result"];
  if (!result.empty() && result != "success") {
    // A program that exited says why in its code; any other end is an abort.
    const auto code = std::strtoul(values["ExecMainStatus"].c_str(), nullptr, 10);
    // Result "exit-code" with ExecMainStatus 3 gives a service exit code of 3. With "signal" the
    // status holds a signal number, which is not passed on.
    if (result == "exit-code" && code != 0) {
      status.exitCode = serviceSpecificExitCode;
      status.serviceExitCode = static_cast<uint32_t>(code);
    } else {
      status.exitCode = processAbortedExitCode;
    }
  }
  return status;
}

bool startedBySystemdAs(const std::string& name) {
  // Programs that the service runs share its control group and may inherit the variable, so the
  // parent is tested too.
  if (getppid() != 1 || !std::getenv("NOTIFY_SOCKET")) return false;
  const auto groups = readFile("/proc/self/cgroup", 65536);
  if (!groups.ok()) return false;
  std::istringstream lines(groups.value());
  for (std::string line; std::getline(lines, line);) {
    // The slash makes the whole unit name match: "my_app.service" is not found in
    // "/system.slice/old_my_app.service".
    if (line.ends_with("/" + unitNameOf(name))) return true;
  }
  return false;
}

// Failures return silently, so a lost notification does not disturb the service.
void notifySystemd(const std::string& state) {
  const char* socketPath = std::getenv("NOTIFY_SOCKET");
  if (!socketPath || !*socketPath) return;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const size_t length = std::strlen(socketPath);
  // Leaves room for the closing NUL of a path and keeps the copy inside the field.
  if (length >= sizeof address.sun_path) return;
  std::memcpy(address.sun_path, socketPath, length);
  // An abstract socket's name begins with a NUL byte.
  if (address.sun_path[0] == '@') address.sun_path[0] = '\0';
  const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // The address length covers just the bytes of the name. In an abstract name trailing zeros
  // count, so passing the whole structure would address a different socket.
  sendto(fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&address),
         static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length));
  close(fd);
}

}  // namespace kivo::platform
