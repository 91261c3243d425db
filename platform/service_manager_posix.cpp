/*
 * Runs each service as a detached process of its own and keeps what is known of it in
 * ServiceRegistry, unless systemd runs, in which case the systemd manager is handed out instead. A
 * service object holds only a name: its operations go through _withService, which opens the
 * registry, loads the current status and lets the operation judge by it. start() spawns the
 * process and saves its pid as start pending, and stop() sends SIGTERM to that saved pid. The
 * process then reports its own further states into the same registry, so the two sides meet only
 * there.
 */
#include "platform/service_manager.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/command_line.h"
#include "platform/service_errors_posix.h"
#include "platform/service_registry_posix.h"
#include "platform/system_command_posix.h"
#include "platform/systemd_posix.h"

namespace kivo::platform {

namespace {

// The system's wording for the other failures the daemon meets.
const Error _cannotAccept{"The service cannot accept control messages at this time."};
const Error _invalidName{"The name is not a valid service name."};

// Each name is a folder of the state: no separators, no leading dot.
bool _validName(const std::string& name) {
  // The emptiness test comes first because front() on an empty string is undefined. A name of 256
  // bytes passes and one of 257 does not; ".a", "a/b" and "a\b" are refused too.
  return !name.empty() && name.size() <= 256 && name.front() != '.' &&
         name.find_first_of("/\\") == std::string::npos;
}

// Test builds hand these on to the services they start, which point them at the tests' own
// folders and tunnel double.
#ifdef KIVO_DEV_OVERRIDES
constexpr const char* _testVariables[] = {
    "ProgramData",
    "KIVO_RUNTIME_DIR",
    "KIVO_PROGRAMS_DIR",
    "KIVO_CHANNEL_GROUP",
    "KIVO_TUNNEL_RECORD_DIR",
    "KIVO_TUNNEL_START_DELAY_MS",
    "KIVO_TUNNEL_STOP_DELAY_MS",
};
#endif

// The environment of a service process: a fixed one, nothing of whoever installed or started
// it, and what tells it which service it is.
class _ServiceEnvironment {
 public:
  _ServiceEnvironment(const std::string& name, int lifeline) {
    for (const char* entry : plainEnvironment()) {
      if (entry) _strings.emplace_back(entry);
    }
#ifdef KIVO_DEV_OVERRIDES
    for (const char* variable : _testVariables) {
      if (const char* value = std::getenv(variable)) {
        _strings.push_back(std::string(variable) + "=" + value);
      }
    }
#endif
    _strings.push_back("KIVO_SERVICE_NAME=" + name);
    _strings.push_back("KIVO_SERVICE_LIFELINE=" + std::to_string(lifeline));
    _strings.push_back("KIVO_SERVICE_STATE_DIR=" + ServiceRegistry::stateFolder().string());
    // The pointers are taken only once the last string is in place. A later push_back could move
    // the strings and leave execve with dangling addresses. The closing null is how execve finds
    // the end of the list.
    for (auto& text : _strings) _pointers.push_back(text.data());
    _pointers.push_back(nullptr);
  }
  char** get() {
    return _pointers.data();
  }

 private:
  std::vector<std::string> _strings;
  std::vector<char*> _pointers;
};

// Starts the command line as a process of its own session, reparented away from us, that
// holds the lifeline locked. Between fork and exec only async-signal-safe calls are made.
Result<pid_t> _spawnDetached(const std::string& name, const std::string& commandLine,
                             const std::filesystem::path& lifelinePath) {
  // argv points into these strings, so parts has to stay alive and unchanged until the child has
  // called execve.
  auto parts = splitCommandLine(commandLine);
  if (parts.empty()) return Error{"The service's command line is empty."};
  std::vector<char*> argv;
  for (auto& part : parts) argv.push_back(part.data());
  argv.push_back(nullptr);

  // A fresh lifeline: the process of an earlier run may still hold the old one.
  unlink(lifelinePath.c_str());
  // O_EXCL makes sure the file is a new one, so the lock below cannot meet a lock that an earlier
  // process holds on the unlinked file.
  const int lifeline = open(lifelinePath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (lifeline < 0) return Error{lifelinePath.string() + ": " + std::strerror(errno)};
  // A flock belongs to the open file, which forked processes share. Our close further down
  // therefore leaves it locked, and it is released when the last copy of the descriptor closes, at
  // the latest when the service process ends.
  flock(lifeline, LOCK_EX);
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  int report[2];
  if (devNull < 0 || pipe2(report, O_CLOEXEC) != 0) {
    // The error text is built before the closes, since close may change errno.
    const Error error{std::strerror(errno)};
    close(lifeline);
    if (devNull >= 0) close(devNull);
    return error;
  }
  // Built before the fork, because allocating memory is not allowed between fork and exec in a
  // process that may have threads.
  _ServiceEnvironment environment(name, lifeline);

  const pid_t middle = fork();
  if (middle == 0) {
    // The middle process exits at once, so the service process is orphaned and reaped by another
    // process; we never have to wait for it. If this second fork fails, nothing is written to the
    // pipe and the caller sees that no process was created.
    if (fork() == 0) {
      setsid();
      sigset_t none;
      sigemptyset(&none);
      // Blocked signals and ignored ones survive execve. Without these resets a caller that blocks
      // or ignores SIGTERM would pass that on to the service.
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int signal : {SIGTERM, SIGINT, SIGPIPE, SIGCHLD, SIGHUP}) ::signal(signal, SIG_DFL);
      dup2(devNull, 0);
      dup2(devNull, 1);
      dup2(devNull, 2);
      // Like a Windows service, the process inherits no handles but its lifeline.
      close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
      // Clears the close-on-exec flag that close_range has just set on every descriptor from 3 up.
      // The order matters: the other way round the lifeline would close at execve and its lock
      // would be lost.
      fcntl(lifeline, F_SETFD, 0);
      if (chdir("/") != 0) _exit(127);
      // The pid travels through the pipe because fork gave it only to the middle process. It is
      // sent before execve, as a successful execve never returns here.
      const pid_t self = getpid();
      (void)!write(report[1], &self, sizeof self);
      // On success the close-on-exec pipe end closes and the caller reads end of file; on failure
      // errno follows the pid. The path is used as it stands, with no search through PATH.
      execve(argv[0], argv.data(), environment.get());
      const int failure = errno;
      (void)!write(report[1], &failure, sizeof failure);
      _exit(127);
    }
    _exit(0);
  }
  // Saved now, because the three closes below may overwrite errno before it is reported.
  const int forkErrno = errno;
  // Our copy of the writing end must go before the reads below, or they would never see end of
  // file and would hang after a successful start.
  close(report[1]);
  close(devNull);
  close(lifeline);
  if (middle < 0) {
    close(report[0]);
    return Error{std::strerror(forkErrno)};
  }
  // Reaps the middle process so that it does not stay a zombie; a signal that interrupts the wait
  // only repeats it.
  while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }

  pid_t child = 0;
  int execErrno = 0;
  // The messages come in the order written: first a pid, then perhaps an errno. No pid means the
  // second fork or chdir failed. A pid followed by end of file means the program was started. A
  // pid followed by ENOENT, say, means the program was not found.
  const bool started = read(report[0], &child, sizeof child) == sizeof child;
  const bool execFailed = read(report[0], &execErrno, sizeof execErrno) == sizeof execErrno;
  close(report[0]);
  if (!started) return Error{"The service process could not be created."};
  if (execFailed) return Error{parts.front() + ": " + std::strerror(execErrno)};
  return child;
}

// Runs `work` under the registry's lock on the service's up-to-date status.
template <class Outcome, class Work>
Outcome _withService(const std::string& name, Work work) {
  auto registry = ServiceRegistry::open();
  if (!registry.ok()) return registry.error();
  auto stored = registry.value().load(name);
  if (!stored) return serviceDoesNotExist;
  // The registry object lives until the work has returned, so the load, the decision and any save
  // belong to one opening of it.
  return work(registry.value(), *stored);
}

class _PosixService : public Service {
 public:
  explicit _PosixService(std::string name) : _name(std::move(name)) {}

  MaybeError start() override {
    return _withService<MaybeError>(_name, [&](ServiceRegistry& r, StoredStatus& stored) {
      if (stored.deletePending) return MaybeError(serviceMarkedForDelete);
      if (stored.status.state != ServiceState::stopped) return MaybeError(serviceRunning);
      auto record = r.record(_name);
      if (!record.ok()) return MaybeError(record.error());
      auto child = _spawnDetached(_name, record.value().commandLine, r.lifelineOf(_name));
      if (!child.ok()) return MaybeError(child.error());
      // Saved before the registry is let go: the new process compares its own pid with this one
      // and gives up when they differ. It moves on from start pending by its own reports.
      stored.status = ServiceStatus{.state = ServiceState::startPending,
                                    .processId = static_cast<uint32_t>(child.value())};
      return r.save(_name, stored);
    });
  }

  MaybeError stop() override {
    return _withService<MaybeError>(_name, [&](ServiceRegistry& r, StoredStatus& stored) {
      if (stored.status.state == ServiceState::stopped) return MaybeError(serviceNotActive);
      // A service that is still starting or already stopping ends up here, since its own reports
      // set acceptsStop for the running state alone.
      if (!stored.status.acceptsStop) return MaybeError(_cannotAccept);
      kill(static_cast<pid_t>(stored.status.processId), SIGTERM);
      // Saved at once, so a second stop() is refused by the check above instead of signalling the
      // process again.
      stored.status.state = ServiceState::stopPending;
      stored.status.acceptsStop = false;
      return r.save(_name, stored);
    });
  }

  Result<ServiceStatus> status() override {
    return _withService<Result<ServiceStatus>>(
        _name, [](ServiceRegistry&, StoredStatus& stored) { return stored.status; });
  }

  MaybeError remove() override {
    return _withService<MaybeError>(_name, [&](ServiceRegistry& r, StoredStatus& stored) {
      if (stored.deletePending) return MaybeError(serviceMarkedForDelete);
      if (stored.status.state == ServiceState::stopped) {
        r.erase(_name);
        return MaybeError();
      }
      // The process still runs, so the entry stays, marked. From then on start(), remove() and
      // createService() answer that the service is marked for deletion.
      stored.deletePending = true;
      return r.save(_name, stored);
    });
  }

  Result<ServiceRecord> record() override {
    return _withService<Result<ServiceRecord>>(
        _name, [&](ServiceRegistry& r, StoredStatus&) { return r.record(_name); });
  }

 private:
  std::string _name;
};

class _PosixServiceManager : public ServiceManager {
 public:
  Result<std::unique_ptr<Service>> createService(const ServiceRecord& record) override {
    if (!_validName(record.name)) return _invalidName;
    auto registry = ServiceRegistry::open();
    if (!registry.ok()) return registry.error();
    // The lookup and the add use the same opened registry. An entry that is already there is never
    // overwritten, whether it is live or waiting for its deletion.
    if (auto stored = registry.value().load(record.name)) {
      return stored->deletePending ? serviceMarkedForDelete : serviceExists;
    }
    if (auto error = registry.value().add(record)) return *error;
    return std::unique_ptr<Service>(std::make_unique<_PosixService>(record.name));
  }

  Result<std::unique_ptr<Service>> openService(const std::string& name) override {
    if (!_validName(name)) return _invalidName;
    auto registry = ServiceRegistry::open();
    if (!registry.ok()) return registry.error();
    if (!registry.value().load(name)) return serviceDoesNotExist;
    return std::unique_ptr<Service>(std::make_unique<_PosixService>(name));
  }
};

}  // namespace

Result<std::unique_ptr<ServiceManager>> openServiceManager() {
  if (systemdRuns()) return openSystemdServiceManager();
  // Opening fails where the manager's state cannot be reached, as it does for a caller
  // without the rights to it.
  if (auto error = ServiceRegistry::ensureStateFolder()) return *error;
  // Opened only to find out now whether it can be; the object is dropped on return, and later
  // operations open their own.
  auto registry = ServiceRegistry::open();
  if (!registry.ok()) return registry.error();
  return std::unique_ptr<ServiceManager>(std::make_unique<_PosixServiceManager>());
}

}  // namespace kivo::platform
