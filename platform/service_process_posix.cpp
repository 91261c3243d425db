#include "platform/service_process.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "platform/service_registry_posix.h"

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

  std::optional<ServiceControl> nextControl() override {
    const sigset_t signals = _controlSignals();
    const timespec pause{0, 250'000'000};
    for (;;) {
      const int signal = sigtimedwait(&signals, nullptr, &pause);
      if (signal == SIGTERM) return ServiceControl::stop;
      if (signal == SIGINT) return ServiceControl::shutdown;
      // With the manager's state gone (its folder removed), no control can come any more.
      std::error_code ignored;
      if (!std::filesystem::exists(folder(), ignored)) return std::nullopt;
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
};

}  // namespace

MaybeError runAsService(const std::string& name,
                        const std::function<ServiceExit(ServiceSession&)>& body) {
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
  const sigset_t signals = _controlSignals();
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &signals, &previous);
  const ServiceExit exit = body(session);
  session.reportStopped(exit);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return std::nullopt;
}

}  // namespace kivo::platform
