/*
 * Makes the unit files from the same service records that a running kivod uses, with the program
 * paths moved to the package's folder. The manager's record takes that folder directly; the
 * tunnel's is made for the running program and has its command lines rewritten afterwards. Both
 * then go through one writer.
 */
#include "daemon/packaged_units.h"

#include <filesystem>

#include "daemon/daemon_side.h"
#include "daemon/service_confinement.h"
#include "daemon/service_lifecycle.h"
#include "daemon/tunnel_control.h"
#include "platform/command_line.h"
#include "platform/systemd_posix.h"
#include "platform/text_encoding.h"

namespace kivo::daemon {

namespace {

// The command line with its program in `folder`, where the records name the running kivod's.
std::string _runFrom(const std::string& commandLine, const std::filesystem::path& folder) {
  // Only the program's folder changes; its file name and the arguments stay. With folder `/opt/k`,
  // `/build/kivod run` becomes `/opt/k/kivod run`. An empty command line stays without a program.
  auto parts = platform::splitCommandLine(commandLine);
  if (!parts.empty()) {
    parts.front() = platform::pathToUtf8(folder / std::filesystem::path(parts.front()).filename());
  }
  return platform::joinCommandLine(parts);
}

}  // namespace

Result<std::vector<UnitFile>> packagedUnits() {
  const std::filesystem::path folder = packagedProgramsFolder;
  auto manager = managerServiceRecord(folder / "kivod");
  manager.confinement = managerConfinementIn(folder);
  auto tunnel = tunnelServiceRecord();
  tunnel.commandLine = _runFrom(tunnel.commandLine, folder);
  tunnel.confinement.cleanupCommandLine = _runFrom(tunnel.confinement.cleanupCommandLine, folder);

  std::vector<UnitFile> units;
  for (const auto& [record, name] :
       {std::pair{manager, platform::unitNameOf(manager.name)},
        std::pair{tunnel, platform::templateUnitOf(platform::unitNameOf(tunnel.name))}}) {
    // The first failure drops what was made so far, so a caller gets both units or an error.
    auto text = platform::unitFileOf(record);
    if (!text.ok()) return text.error();
    units.push_back({name, text.value()});
  }
  return units;
}

}  // namespace kivo::daemon
