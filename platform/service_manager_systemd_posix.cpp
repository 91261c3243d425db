// The service manager where systemd runs: each service a unit, driven through systemctl. The
// package ships the units of its own programs; a development install writes units made from
// its records.
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "platform/file_io.h"
#include "platform/service_errors_posix.h"
#include "platform/system_command_posix.h"
#include "platform/systemd_posix.h"

namespace kivo::platform {

namespace {

constexpr char _systemctl[] = "/usr/bin/systemctl";
const std::filesystem::path _unitFolder = "/etc/systemd/system";
// Read after _unitFolder, as systemd reads them.
const std::filesystem::path _packagedUnitFolder = "/usr/lib/systemd/system";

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

bool _exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(path, ignored);
}

bool _unitFileExists(const std::string& unit) {
  return _exists(_unitFile(unit));
}

// The package's file of the unit, or of the template of an instance.
std::optional<std::filesystem::path> _packagedUnitFile(const std::string& unit) {
  for (const auto& name : {unit, templateUnitOf(unit)}) {
    if (!name.empty() && _exists(_packagedUnitFolder / name)) return _packagedUnitFolder / name;
  }
  return std::nullopt;
}

// The file systemd runs the unit from: one written for it, else the package's.
std::optional<std::filesystem::path> _runningUnitFile(const std::string& unit) {
  if (_unitFileExists(unit)) return _unitFile(unit);
  return _packagedUnitFile(unit);
}

// Whether the package's unit is the one the record would be written as: then it runs the
// record as it is, with nothing to write or reload.
bool _packagedUnitRuns(const std::string& unit, const ServiceRecord& record) {
  const auto packaged = _packagedUnitFile(unit);
  if (!packaged) return false;
  const auto shipped = readFile(*packaged, 65536);
  const auto wanted = unitFileOf(record);
  return shipped.ok() && wanted.ok() && shipped.value() == wanted.value();
}

class _SystemdService : public Service {
 public:
  explicit _SystemdService(std::string unit) : _unit(std::move(unit)) {}

  MaybeError start() override {
    if (!_runningUnitFile(_unit)) return serviceMarkedForDelete;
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

  // A unit that still runs stays loaded without its file until it stops. The package's units
  // stay as it installed them (enabled or not, that is its part): only a failed run is
  // forgotten.
  MaybeError remove() override {
    if (!_unitFileExists(_unit)) {
      if (!_packagedUnitFile(_unit)) return serviceMarkedForDelete;
      _run({"reset-failed", "--", _unit});
      return std::nullopt;
    }
    if (auto disabled = _run({"disable", "--quiet", "--", _unit}); !disabled.ok()) {
      return disabled.error();
    }
    std::error_code failure;
    std::filesystem::remove(_unitFile(_unit), failure);
    if (failure) return Error{_unitFile(_unit).string() + ": " + failure.message()};
    // A failed run is forgotten with the unit.
    _run({"reset-failed", "--", _unit});
    auto reloaded = _run({"daemon-reload"});
    return reloaded.ok() ? MaybeError() : reloaded.error();
  }

  Result<ServiceRecord> record() override {
    const auto file = _runningUnitFile(_unit);
    if (!file) return serviceDoesNotExist;
    auto text = readFile(*file, 65536);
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
    auto status = _statusOf(unit);
    if (!status.ok()) return status.error();
    if (status.value().state != ServiceState::stopped) return serviceMarkedForDelete;
    if (_packagedUnitRuns(unit, record)) {
      return std::unique_ptr<Service>(std::make_unique<_SystemdService>(unit));
    }
    auto text = unitFileOf(record);
    if (!text.ok()) return text.error();
    if (auto error = writePrivateFile(_unitFile(unit), text.value())) return *error;
    auto outcome = _run({"daemon-reload"});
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
    if (!_runningUnitFile(unit)) {
      // Deleted while it still stops: it is there until it has stopped.
      auto status = _statusOf(unit);
      if (!status.ok() || status.value().state == ServiceState::stopped) return serviceDoesNotExist;
    }
    return std::unique_ptr<Service>(std::make_unique<_SystemdService>(unit));
  }
};

}  // namespace

Result<std::unique_ptr<ServiceManager>> openSystemdServiceManager() {
  // Not by the folder's mode: the manager's own unit sees /etc read-only.
  if (geteuid() != 0) return _accessDenied;
  return std::unique_ptr<ServiceManager>(std::make_unique<_SystemdServiceManager>());
}

}  // namespace kivo::platform
