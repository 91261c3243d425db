/*
 * Keeps each service as a folder on disk with two JSON files, its record and its status. open()
 * locks a file in the state folder and hands that lock to the instance it returns, so loading,
 * saving, adding and erasing all happen while the lock is held. A stored status is not taken at
 * face value: load() checks it against the lock on the service's lifeline file, and may rewrite
 * the status or delete the folder before it returns. On a new machine ensureStateFolder() has to
 * come before open().
 */
#include "platform/service_registry_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/file_io.h"
#include "platform/test_override_posix.h"

namespace kivo::platform {

namespace {

using nlohmann::json;

// The position of a name is the numeric value of its ServiceState, so the order must follow the
// enum from 0 without gaps. The names are also what status.json stores: renaming one makes
// existing files read as stopped.
constexpr const char* _stateNames[] = {
    "stopped",          "start_pending", "stop_pending", "running",
    "continue_pending", "pause_pending", "paused",
};

std::string _stateName(ServiceState state) {
  return _stateNames[static_cast<int>(state)];
}

// The inverse of _stateName: "running" is found at index 3 and becomes the state with value 3. A
// missing or unknown name counts as stopped.
ServiceState _stateFrom(const std::string& name) {
  const auto found = std::find(std::begin(_stateNames), std::end(_stateNames), name);
  if (found == std::end(_stateNames)) return ServiceState::stopped;
  return static_cast<ServiceState>(found - std::begin(_stateNames));
}

// Files are replaced by renaming, so a reader never sees half of one.
MaybeError _writeJson(const std::filesystem::path& path, const json& value) {
  // The new file sits beside its target, as status.json.new for status.json, because a rename
  // cannot cross file systems.
  auto temporary = path;
  temporary += ".new";
  if (auto error = writePrivateFile(temporary, value.dump())) return error;
  std::error_code failure;
  std::filesystem::rename(temporary, path, failure);
  if (failure) return Error{path.string() + ": " + failure.message()};
  return std::nullopt;
}

Result<json> _readJson(const std::filesystem::path& path) {
  auto text = readFile(path);
  if (!text.ok()) return text.error();
  // With false as the last argument, parse gives a discarded value for bad text instead of
  // throwing. Arrays and plain values are refused too, as value() throws on anything but an
  // object.
  auto value = json::parse(text.value(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return Error{path.string() + ": damaged"};
  return value;
}

}  // namespace

std::filesystem::path ServiceRegistry::stateFolder() {
  return testOverride("KIVO_SERVICE_STATE_DIR").value_or("/var/lib/kivo-services");
}

MaybeError ServiceRegistry::ensureStateFolder() {
  const auto folder = stateFolder();
  std::error_code failure;
  // An existing folder is no error here, so this can be called repeatedly; the mode below is then
  // set again on the old folder.
  std::filesystem::create_directories(folder, failure);
  if (failure) return Error{folder.string() + ": " + failure.message()};
  // Records name the programs that run as root: nobody else may change them.
  if (chmod(folder.c_str(), 0700) != 0) return Error{folder.string() + ": " + std::strerror(errno)};
  return std::nullopt;
}

Result<ServiceRegistry> ServiceRegistry::open() {
  auto folder = stateFolder();
  auto lock = LockedFile::open(folder / ".lock");
  if (!lock.ok()) return lock.error();
  return ServiceRegistry(std::move(folder), std::move(lock).value());
}

ServiceRegistry::ServiceRegistry(std::filesystem::path folder, LockedFile lock)
    : _folder(std::move(folder)), _lock(std::move(lock)) {}

std::filesystem::path ServiceRegistry::folderOf(const std::string& name) const {
  // Service names are matched without regard to case.
  std::string key = name;
  // Taken as unsigned char because tolower is undefined for negative values. "Kivo" and "KIVO"
  // both lead to the folder "kivo".
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return _folder / key;
}

std::filesystem::path ServiceRegistry::lifelineOf(const std::string& name) const {
  return folderOf(name) / "lifeline";
}

std::optional<StoredStatus> ServiceRegistry::load(const std::string& name) {
  auto value = _readJson(folderOf(name) / "status.json");
  // A missing status file and a damaged one look the same to the caller: no such service.
  if (!value.ok()) return std::nullopt;
  const json& j = value.value();
  StoredStatus stored;
  stored.status.state = _stateFrom(j.value("state", ""));
  stored.status.acceptsStop = j.value("accepts_stop", false);
  stored.status.exitCode = j.value("exit_code", 0u);
  stored.status.serviceExitCode = j.value("service_exit_code", 0u);
  stored.status.processId = j.value("pid", 0u);
  stored.deletePending = j.value("delete_pending", false);

  // A killed process cannot record its own end, but the kernel drops its file lock. So a stored
  // "running" with a free lifeline becomes an aborted stop, and is saved so that later loads
  // agree. Only the status is replaced; deletePending keeps its value for the test below.
  if (stored.status.state != ServiceState::stopped && !lifelineHeld(lifelineOf(name))) {
    stored.status = ServiceStatus{.exitCode = processAbortedExitCode};
    save(name, stored);
  }
  // Comes after the lifeline check, so a service that died while its deletion was pending is
  // removed in this same call.
  if (stored.status.state == ServiceState::stopped && stored.deletePending) {
    erase(name);
    return std::nullopt;
  }
  return stored;
}

MaybeError ServiceRegistry::save(const std::string& name, const StoredStatus& stored) {
  const auto& s = stored.status;
  return _writeJson(folderOf(name) / "status.json", {{"state", _stateName(s.state)},
                                                     {"accepts_stop", s.acceptsStop},
                                                     {"exit_code", s.exitCode},
                                                     {"service_exit_code", s.serviceExitCode},
                                                     {"pid", s.processId},
                                                     {"delete_pending", stored.deletePending}});
}

MaybeError ServiceRegistry::add(const ServiceRecord& record) {
  const auto folder = folderOf(record.name);
  std::error_code failure;
  std::filesystem::create_directory(folder, failure);
  if (failure) return Error{folder.string() + ": " + failure.message()};
  auto error = _writeJson(folder / "record.json", json::parse(recordText(record)));
  // The record is written before the status. As load() goes by status.json, it finds the service
  // only once its record is on disk. The empty braces give the default status, with no deletion
  // pending.
  if (!error) error = save(record.name, {});
  // Removes a half-made folder, while the caller still gets the error that caused it.
  if (error) erase(record.name);
  return error;
}

Result<ServiceRecord> ServiceRegistry::record(const std::string& name) {
  auto text = readFile(folderOf(name) / "record.json");
  if (!text.ok()) return text.error();
  return recordOfText(text.value());
}

// The text has to stay on one line, because a systemd unit keeps it inside a single comment line;
// dump() without an indent escapes line breaks within strings. The confinement and
// restartAfterCrash are not written, so a record read back has their defaults.
std::string recordText(const ServiceRecord& record) {
  const json value = {
      {"name", record.name},
      {"display_name", record.displayName},
      {"description", record.description},
      {"start_type", record.startType == StartType::automatic ? "automatic" : "demand"},
      {"dependencies", record.dependencies},
      {"sid_type", record.sidType == SidType::unrestricted ? "unrestricted" : "none"},
      {"command_line", record.commandLine},
  };
  return value.dump();
}

// Missing keys give empty texts and lists. A start type other than "automatic" reads as demand,
// and a SID type other than "unrestricted" as none.
Result<ServiceRecord> recordOfText(std::string_view text) {
  const auto value = json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return Error{"The service record is damaged."};
  const json& j = value;
  ServiceRecord record;
  record.name = j.value("name", "");
  record.displayName = j.value("display_name", "");
  record.description = j.value("description", "");
  record.startType =
      j.value("start_type", "") == "automatic" ? StartType::automatic : StartType::demand;
  record.dependencies = j.value("dependencies", std::vector<std::string>{});
  record.sidType =
      j.value("sid_type", "") == "unrestricted" ? SidType::unrestricted : SidType::none;
  record.commandLine = j.value("command_line", "");
  return record;
}

void ServiceRegistry::erase(const std::string& name) {
  std::error_code ignored;
  std::filesystem::remove_all(folderOf(name), ignored);
}

bool lifelineHeld(const std::filesystem::path& lifeline) {
  const int fd = ::open(lifeline.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Tests by asking for a shared lock without waiting. It is refused with EWOULDBLOCK only while
  // another open file holds an exclusive lock, so the service's process must lock its lifeline
  // exclusively, and two probes do not disturb each other. Any other failure, like a file that
  // cannot be opened, counts as not held.
  const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  // Closing also gives back the shared lock when the probe got it.
  close(fd);
  return held;
}

}  // namespace kivo::platform
