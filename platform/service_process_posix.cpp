#include "platform/service_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "platform/service_registry_posix.h"
#include "platform/systemd_posix.h"

namespace kivo::platform {

namespace {

const Error _notStartedAsService{
    "The service process could not connect to the service controller."};

// Stop arrives as SIGTERM and shutdown as SIGINT; both are taken with sigtimedwait.
sigset_t _controlSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

class _PosixSession : public ServiceSession {
 public:
  explicit _PosixSession(std::string name) : _name(std::move(name)) {}

  void report(ServiceState state) override {
    update([&](ServiceStatus& status) {
      status.state = state;
      status.acceptsStop = state == ServiceState::running;
    });
  }

  void reportStopped(const ServiceExit& exit) {
    update([&](ServiceStatus& status) {
      status = ServiceStatus{};
      status.exitCode = exit.serviceSpecific ? serviceSpecificExitCode : exit.code;
      status.serviceExitCode = exit.serviceSpecific ? exit.code : 0;
    });
  }

  ~_PosixSession() override {
    if (_signals >= 0) close(_signals);
    if (_folderWatch >= 0) close(_folderWatch);
  }

  // Sleeps until a control comes or the manager's state goes: a service at rest wakes for
  // nothing.
  std::optional<ServiceControl> nextControl() override {
    const sigset_t signals = _controlSignals();
    if (_signals < 0) {
      _signals = signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
      _folderWatch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
      // A removed folder is told by its parent: a folder's own deletion event may wait until
      // nothing holds it any more.
      if (_folderWatch >= 0 &&
          (inotify_add_watch(_folderWatch, folder().c_str(), IN_DELETE_SELF | IN_MOVE_SELF) < 0 ||
           inotify_add_watch(
               _folderWatch, folder().parent_path().c_str(),
               IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0)) {
        close(_folderWatch);
        _folderWatch = -1;
      }
    }
    for (;;) {
      int signal = 0;
      signalfd_siginfo info{};
      if (_signals < 0) {
        const timespec pause{0, 250'000'000};
        signal = sigtimedwait(&signals, nullptr, &pause);
      } else if (read(_signals, &info, sizeof info) == sizeof info) {
        signal = static_cast<int>(info.ssi_signo);
      }
      if (signal == SIGTERM) return ServiceControl::stop;
      if (signal == SIGINT) return ServiceControl::shutdown;
      // With the manager's state gone (its folder removed), no control can come any more.
      std::error_code ignored;
      if (!std::filesystem::exists(folder(), ignored)) return std::nullopt;
      if (_signals < 0) continue;
      pollfd waits[] = {{_signals, POLLIN, 0}, {_folderWatch, POLLIN, 0}};
      // Without a watch on the folder, its removal is noticed by looking now and then.
      const int limit = _folderWatch >= 0 ? -1 : 250;
      if (poll(waits, 2, limit) > 0 && waits[1].revents) {
        char events[4096];
        while (read(_folderWatch, events, sizeof events) > 0) {
        }
      }
    }
  }

  // Whether the manager's status names this process as the service's.
  bool owned() {
    bool owned = false;
    auto registry = ServiceRegistry::open();
    if (!registry.ok()) return false;
    if (auto stored = registry.value().load(_name)) {
      owned = stored->status.processId == static_cast<uint32_t>(getpid()) &&
              stored->status.state != ServiceState::stopped;
    }
    _folder = registry.value().folderOf(_name);
    return owned;
  }

  const std::filesystem::path& folder() const { return _folder; }

 private:
  template <class Change>
  void update(Change change) {
    auto registry = ServiceRegistry::open();
    if (!registry.ok()) return;
    auto stored = registry.value().load(_name);
    // Once the manager has seen this process end or given the service to another, the
    // reports are no longer ours to make.
    if (!stored || stored->status.processId != static_cast<uint32_t>(getpid())) return;
    change(stored->status);
    registry.value().save(_name, *stored);
    if (stored->status.state == ServiceState::stopped) registry.value().load(_name);
  }

  std::string _name;
  std::filesystem::path _folder;
  int _signals = -1;
  int _folderWatch = -1;
};

// Under systemd the state goes out as notifications, and the stop arrives as SIGTERM.
class _SystemdSession : public ServiceSession {
 public:
  void report(ServiceState state) override {
    if (state == ServiceState::running) notifySystemd("READY=1");
    if (state == ServiceState::stopPending) notifySystemd("STOPPING=1");
  }

  std::optional<ServiceControl> nextControl() override {
    const sigset_t signals = _controlSignals();
    for (;;) {
      const int signal = sigwaitinfo(&signals, nullptr);
      if (signal == SIGTERM) return ServiceControl::stop;
      if (signal == SIGINT) return ServiceControl::shutdown;
    }
  }
};

}  // namespace

MaybeError runAsService(const std::string& name,
                        const std::function<ServiceExit(ServiceSession&)>& body) {
  const sigset_t signals = _controlSignals();
  if (startedBySystemdAs(name)) {
    // Blocked here, the controls reach only sigwaitinfo, also with threads the body starts.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    _SystemdSession session;
    const ServiceExit exit = body(session);
    // The process's exit code is what systemd keeps of how the service ended.
    if (exit.code != 0) std::_Exit(exit.code <= 255 ? static_cast<int>(exit.code) : 1);
    return std::nullopt;
  }
  const char* startedAs = std::getenv("KIVO_SERVICE_NAME");
  const char* lifeline = std::getenv("KIVO_SERVICE_LIFELINE");
  if (!startedAs || !lifeline || strcasecmp(startedAs, name.c_str()) != 0) {
    return _notStartedAsService;
  }
  _PosixSession session(name);
  if (!session.owned()) return _notStartedAsService;
  // The lifeline stays with this process only, not with what it starts.
  fcntl(std::atoi(lifeline), F_SETFD, FD_CLOEXEC);

  // Blocked here, the controls reach only sigtimedwait, also with threads the body starts.
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &signals, &previous);
  const ServiceExit exit = body(session);
  session.reportStopped(exit);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return std::nullopt;
}

}  // namespace kivo::platform
