#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/locked_file.h"
#include "platform/service_manager.h"

namespace kivo::platform {

struct StoredStatus {
  ServiceStatus status;
  bool deletePending = false;
};

// The state of the stand-in service manager: a folder per service holding its record, its
// status and the lifeline file that the service's process keeps locked while it lives. An
// instance holds the lock under which all of it is read and changed.
class ServiceRegistry {
 public:
  // The system's folder (in a build for tests, KIVO_SERVICE_STATE_DIR when set).
  static std::filesystem::path stateFolder();
  // Creates the state folder, owner-only.
  static MaybeError ensureStateFolder();
  // Takes the lock; fails when the state folder does not exist.
  static Result<ServiceRegistry> open();

  // The service's status, brought up to date: a process that has died reads as stopped, and
  // a stopped service marked for deletion is deleted (none is returned then).
  std::optional<StoredStatus> load(const std::string& name);
  MaybeError save(const std::string& name, const StoredStatus& stored);

  MaybeError add(const ServiceRecord& record);
  Result<ServiceRecord> record(const std::string& name);
  void erase(const std::string& name);

  std::filesystem::path folderOf(const std::string& name) const;
  std::filesystem::path lifelineOf(const std::string& name) const;

 private:
  ServiceRegistry(std::filesystem::path folder, LockedFile lock);

  std::filesystem::path _folder;
  LockedFile _lock;
};

// The record as one line of JSON, as the service manager keeps it, and back.
std::string recordText(const ServiceRecord& record);
Result<ServiceRecord> recordOfText(std::string_view text);

// Whether a process holds the service's lifeline.
bool lifelineHeld(const std::filesystem::path& lifeline);

}  // namespace kivo::platform
