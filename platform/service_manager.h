#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/error.h"

namespace kivo::platform {

enum class ServiceState {
  stopped,
  startPending,
  stopPending,
  running,
  continuePending,
  pausePending,
  paused,
};

struct ServiceStatus {
  ServiceState state = ServiceState::stopped;
  bool acceptsStop = false;
  // The system's exit code, or serviceSpecificExitCode with the code in serviceExitCode.
  uint32_t exitCode = 0;
  uint32_t serviceExitCode = 0;
  uint32_t processId = 0;
};

// Said in exitCode when the service's own code is in serviceExitCode.
inline constexpr uint32_t serviceSpecificExitCode = 1066;
// Said in exitCode when the service's process ended without reporting stopped.
inline constexpr uint32_t processAbortedExitCode = 1067;

enum class StartType { automatic, demand };
enum class SidType { none, unrestricted };

// Where systemd runs the services, what a service may change besides a read-only view of the
// system, and what runs after its process ended, however it ended. Windows has no such part.
struct ServiceConfinement {
  // Capabilities the service keeps (CAP_NET_ADMIN, …); none kept when empty.
  std::vector<std::string> capabilities;
  // Writable to the service, made for it where missing: its state under /var/lib, its runtime
  // folder under /run (both kept when it stops), or any other existing folder.
  std::vector<std::string> writableFolders;
  // Files it changes in place, where they exist.
  std::vector<std::string> writableFiles;
  std::string cleanupCommandLine;

  bool operator==(const ServiceConfinement&) const = default;
};

// What a service is created with. Services run as the system account, in a process of their
// own, with normal error control, and without failure actions or delayed start.
struct ServiceRecord {
  std::string name;
  std::string displayName;
  std::string description;
  StartType startType = StartType::demand;
  std::vector<std::string> dependencies;
  SidType sidType = SidType::none;
  std::string commandLine;
  // Started again by the service manager when its process ends without a stop.
  bool restartAfterCrash = false;
  ServiceConfinement confinement = {};

  bool operator==(const ServiceRecord&) const = default;
};

// An open service; closed when destroyed.
class Service {
 public:
  virtual ~Service() = default;

  // Begins starting the service; it is start pending until it reports running.
  virtual MaybeError start() = 0;
  // Sends the stop control; it is stop pending until it has stopped.
  virtual MaybeError stop() = 0;
  virtual Result<ServiceStatus> status() = 0;
  // Deletes the service; a service that has not stopped yet goes when it stops.
  virtual MaybeError remove() = 0;
  virtual Result<ServiceRecord> record() = 0;
};

// The local machine's service manager, opened with full access; closed when destroyed.
class ServiceManager {
 public:
  virtual ~ServiceManager() = default;

  // Fails when a service of that name exists, also one marked for deletion.
  virtual Result<std::unique_ptr<Service>> createService(const ServiceRecord& record) = 0;
  virtual Result<std::unique_ptr<Service>> openService(const std::string& name) = 0;
};

Result<std::unique_ptr<ServiceManager>> openServiceManager();

}  // namespace kivo::platform
