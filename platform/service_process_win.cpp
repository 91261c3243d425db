/*
 * Connects the process to the Windows service control manager and runs the body as its one
 * service. runAsService() stores the name and the body in _run and gives its thread to the
 * dispatcher, which calls _serviceMain on another thread. There the body runs with a session: its
 * reports go out through the status handle, while _handler queues incoming controls for
 * nextControl(). When the body returns, its exit is reported along with the stopped state.
 */
#include "platform/service_process.h"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/windows_api_win.h"

namespace kivo::platform {

namespace {

DWORD _nativeState(ServiceState state) {
  switch (state) {
    case ServiceState::startPending:
      return SERVICE_START_PENDING;
    case ServiceState::stopPending:
      return SERVICE_STOP_PENDING;
    case ServiceState::running:
      return SERVICE_RUNNING;
    case ServiceState::continuePending:
      return SERVICE_CONTINUE_PENDING;
    case ServiceState::pausePending:
      return SERVICE_PAUSE_PENDING;
    case ServiceState::paused:
      return SERVICE_PAUSED;
    case ServiceState::stopped:
      break;
  }
  // Placed after the switch so that stopped, and a value outside the enum, both end here.
  return SERVICE_STOPPED;
}

// The controls come on the dispatcher's thread; the body takes them on its own.
class _WinSession : public ServiceSession {
 public:
  void attach(SERVICE_STATUS_HANDLE handle) { _handle = handle; }

  void report(ServiceState state) override {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = _nativeState(state);
    // In other states no controls are accepted, so the manager does not send a stop while the
    // service is still starting or already stopping.
    if (state == ServiceState::running) {
      status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
    }
    SetServiceStatus(_handle, &status);
  }

  void reportStopped(const ServiceExit& exit) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = SERVICE_STOPPED;
    // A service's own code 7 goes out as ERROR_SERVICE_SPECIFIC_ERROR with 7 in the specific
    // field; a system code 5 goes out as 5 with 0 there.
    status.dwWin32ExitCode = exit.serviceSpecific ? ERROR_SERVICE_SPECIFIC_ERROR : exit.code;
    status.dwServiceSpecificExitCode = exit.serviceSpecific ? exit.code : 0;
    SetServiceStatus(_handle, &status);
  }

  // The service manager keeps sending controls while the process lives, so the stream of
  // them never ends here.
  std::optional<ServiceControl> nextControl() override {
    std::unique_lock lock(_mutex);
    // The condition covers spurious wakes as well as controls that were queued before the body
    // began to wait.
    _arrived.wait(lock, [&] { return !_controls.empty(); });
    const ServiceControl control = _controls.front();
    _controls.pop_front();
    return control;
  }

  void deliver(ServiceControl control) {
    {
      std::lock_guard lock(_mutex);
      _controls.push_back(control);
    }
    // Notified after the lock is released, so the woken thread need not wait for it.
    _arrived.notify_one();
  }

 private:
  SERVICE_STATUS_HANDLE _handle = nullptr;
  std::mutex _mutex;
  std::condition_variable _arrived;
  std::deque<ServiceControl> _controls;
};

// What the dispatcher's callbacks need; one service per process.
struct _Run {
  std::wstring name;
  const std::function<ServiceExit(ServiceSession&)>* body = nullptr;
};
// Global because the dispatcher passes no context to _serviceMain. The body is only pointed to and
// belongs to the caller of runAsService().
_Run _run;

// Only queues the control and returns, since the manager expects a prompt answer; the body acts on
// it in its own time.
DWORD WINAPI _handler(DWORD control, DWORD, void*, void* context) {
  auto* session = static_cast<_WinSession*>(context);
  switch (control) {
    case SERVICE_CONTROL_STOP:
      session->deliver(ServiceControl::stop);
      return NO_ERROR;
    case SERVICE_CONTROL_SHUTDOWN:
      session->deliver(ServiceControl::shutdown);
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      session->deliver(ServiceControl::interrogate);
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void WINAPI _serviceMain(DWORD, wchar_t**) {
  // Lives until the process ends: the dispatcher may still call the handler after the body.
  auto* session = new _WinSession;
  const SERVICE_STATUS_HANDLE handle =
      RegisterServiceCtrlHandlerExW(_run.name.c_str(), _handler, session);
  if (!handle) return;
  // Must come before the body runs, because its reports need the handle.
  session->attach(handle);
  session->reportStopped((*_run.body)(*session));
}

}  // namespace

MaybeError runAsService(const std::string& name,
                        const std::function<ServiceExit(ServiceSession&)>& body) {
  _run = {toWide(name), &body};
  SERVICE_TABLE_ENTRYW table[] = {{_run.name.data(), _serviceMain}, {nullptr, nullptr}};
  // Blocks until the service has stopped, which keeps the caller's body valid while it runs. It
  // fails when the process was not started by the service manager, for instance from a console.
  if (!StartServiceCtrlDispatcherW(table)) return lastError();
  return std::nullopt;
}

}  // namespace kivo::platform
