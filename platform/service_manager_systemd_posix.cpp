// The service manager where systemd runs: each service a unit of its own, made from its
// record, driven through systemctl.
#include <unistd.h>

#include <filesystem>

#include "platform/file_io.h"
#include "platform/service_errors_posix.h"
#include "platform/system_command_posix.h"
#include "platform/systemd_posix.h"

namespace kivo::platform {

namespace {

constexpr char _systemctl[] = "/usr/bin/systemctl";
const std::filesystem::path _unitFolder = "/etc/systemd/system";

// As the Windows service manager words it.
const Error _accessDenied{"Access is denied."};

// Yields what systemctl printed, or the error when the command could not be carried out. The
// callers put "--" before the unit name, so a name that begins with a dash is not read as an
// option.
Result<std::string> _run(const std::vector<std::string>& arguments) {
  return commandOutput(_systemctl, arguments);
}

Result<ServiceStatus> _statusOf(const std::string& unit) {
  auto shown = _run({"show", "--property=ActiveState,MainPID,Result,ExecMainStatus", "--", unit});
  if (!shown.ok()) return shown.error();
  return unitStatusOf(shown.value());
}

std::filesystem::path _unitFile(const std::string& unit) {
  return _unitFolder / unit;
}

// A lookup that fails counts as no file. In this code a missing file stands for a deleted service,
// even while its process still runs.
bool _unitFileExists(const std::string& unit) {
  std::error_code ignored;
  return std::filesystem::exists(_unitFile(unit), ignored);
}

// Holds just the unit name and asks systemd anew at each call, so several objects for one unit
// cannot disagree about its state.
class _SystemdService : public Service {
 public:
  explicit _SystemdService(std::string unit) : _unit(std::move(unit)) {}

  MaybeError start() override {
    // An object opened earlier can outlive the unit file; starting is refused then, as the unit is
    // on its way out.
    if (!_unitFileExists(_unit)) return serviceMarkedForDelete;
    auto status = _statusOf(_unit);
    if (!status.ok()) return status.error();
    if (status.value().state != ServiceState::stopped) return serviceRunning;
    // Queued only: the service is start pending until it says it is ready.
    auto started = _run({"start", "--no-block", "--", _unit});
    return started.ok() ? MaybeError() : started.error();
  }

  MaybeError stop() override {
    auto status = _statusOf(_unit);
    if (!status.ok()) return status.error();
    if (status.value().state == ServiceState::stopped) return serviceNotActive;
    // Also only queued, so success means that systemd took the request; status() tells when the
    // service has stopped.
    auto stopped = _run({"stop", "--no-block", "--", _unit});
    return stopped.ok() ? MaybeError() : stopped.error();
  }

  Result<ServiceStatus> status() override { return _statusOf(_unit); }

  // A unit that still runs stays loaded without its file until it stops.
  MaybeError remove() override {
    if (!_unitFileExists(_unit)) return serviceMarkedForDelete;
    // Done while the file still exists, because systemctl reads its install section to find the
    // links to take away. If this fails, the file is left alone and the service stays installed.
    if (auto disabled = _run({"disable", "--quiet", "--", _unit}); !disabled.ok()) {
      return disabled.error();
    }
    std::error_code failure;
    // A file that has vanished in the meantime is no failure here: remove() returns false then and
    // leaves the error code clear.
    std::filesystem::remove(_unitFile(_unit), failure);
    if (failure) return Error{_unitFile(_unit).string() + ": " + failure.message()};
    // A failed run is forgotten with the unit.
    _run({"reset-failed", "--", _unit});
    // Comes after the removal, as systemd works from the units it has loaded and would otherwise
    // go on knowing this one.
    auto reloaded = _run({"daemon-reload"});
    return reloaded.ok() ? MaybeError() : reloaded.error();
  }

  Result<ServiceRecord> record() override {
    // The unit file is the only store of the record, so the record is read back from its text;
    // once the file is deleted this returns an error.
    auto text = readFile(_unitFile(_unit), 65536);
    if (!text.ok()) return text.error();
    return recordOfUnitFile(text.value());
  }

 private:
  std::string _unit;
};

class _SystemdServiceManager : public ServiceManager {
 public:
  Result<std::unique_ptr<Service>> createService(const ServiceRecord& record) override {
    const auto unit = unitNameOf(record.name);
    if (_unitFileExists(unit)) return serviceExists;
    // No file but a unit that is not stopped means a deleted service whose process has yet to end.
    // The new one has to wait, or it would take over the old run under the same name.
    auto status = _statusOf(unit);
    if (!status.ok()) return status.error();
    if (status.value().state != ServiceState::stopped) return serviceMarkedForDelete;
    auto text = unitFileOf(record);
    if (!text.ok()) return text.error();
    if (auto error = writePrivateFile(_unitFile(unit), text.value())) return *error;
    auto outcome = _run({"daemon-reload"});
    // Enabling follows only a successful reload, and outcome then holds the result of the last
    // command run. Either failure leads to the removal of the file below, so a failed creation
    // does not leave the name taken.
    if (outcome.ok() && record.startType == StartType::automatic) {
      outcome = _run({"enable", "--quiet", "--", unit});
    }
    if (!outcome.ok()) {
      std::error_code ignored;
      std::filesystem::remove(_unitFile(unit), ignored);
      return outcome.error();
    }
    return std::unique_ptr<Service>(std::make_unique<_SystemdService>(unit));
  }

  Result<std::unique_ptr<Service>> openService(const std::string& name) override {
    const auto unit = unitNameOf(name);
    if (!_unitFileExists(unit)) {
      // Deleted while it still stops: it is there until it has stopped.
      auto status = _statusOf(unit);
      if (!status.ok() || status.value().state == ServiceState::stopped) return serviceDoesNotExist;
    }
    return std::unique_ptr<Service>(std::make_unique<_SystemdService>(unit));
  }
};

}  // namespace

Result<std::unique_ptr<ServiceManager>> openSystemdServiceManager() {
  // Asks up front whether unit files can be written, so a caller without the rights learns it here
  // and not halfway through a change. Any reason access() fails for, a missing folder included,
  // gives the same answer.
  if (access(_unitFolder.c_str(), W_OK) != 0) return _accessDenied;
  return std::unique_ptr<ServiceManager>(std::make_unique<_SystemdServiceManager>());
}

}  // namespace kivo::platform
