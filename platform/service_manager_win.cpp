/*
 * Maps the portable service interface onto the Windows service control manager, which keeps all
 * the state itself. openServiceManager() connects to it, and the manager object creates or opens
 * services, each wrapped in an object that owns its native handle. Operations are direct calls on
 * that handle, with failures returned through lastError(). Creation takes two steps, the service
 * and then its further settings, and is undone if the second fails.
 */
#include "platform/service_manager.h"

#include "platform/windows_api_win.h"

namespace kivo::platform {

namespace {

// A service manager or service handle, closed when it goes.
class _ScHandle {
 public:
  explicit _ScHandle(SC_HANDLE handle) : _handle(handle) {}
  // Two copies would close the same handle twice, so ownership stays with one object.
  _ScHandle(const _ScHandle&) = delete;
  _ScHandle& operator=(const _ScHandle&) = delete;
  ~_ScHandle() {
    if (_handle) CloseServiceHandle(_handle);
  }
  SC_HANDLE get() const { return _handle; }

 private:
  SC_HANDLE _handle;
};

// A value outside the listed ones is taken as stopped, together with SERVICE_STOPPED itself.
ServiceState _stateOf(DWORD state) {
  switch (state) {
    case SERVICE_START_PENDING:
      return ServiceState::startPending;
    case SERVICE_STOP_PENDING:
      return ServiceState::stopPending;
    case SERVICE_RUNNING:
      return ServiceState::running;
    case SERVICE_CONTINUE_PENDING:
      return ServiceState::continuePending;
    case SERVICE_PAUSE_PENDING:
      return ServiceState::pausePending;
    case SERVICE_PAUSED:
      return ServiceState::paused;
    default:
      return ServiceState::stopped;
  }
}

// The names one after the other, each ended by a NUL, the list by one more.
std::wstring _multiString(const std::vector<std::string>& names) {
  std::wstring list;
  // The names "a" and "b" become a, NUL, b, NUL, NUL. With no names the list is a single NUL,
  // which CreateServiceW takes as no dependencies.
  for (const auto& name : names) list += toWide(name) + L'\0';
  return list + L'\0';
}

std::vector<std::string> _names(const wchar_t* list) {
  std::vector<std::string> names;
  // Each step skips a name and its NUL; the empty string at the end stops the loop. A null list
  // gives no names.
  for (; list && *list; list += wcslen(list) + 1) names.push_back(fromWide(list));
  return names;
}

// A QueryServiceConfig2W answer of any size.
template <class Info>
Result<std::vector<BYTE>> _config2(SC_HANDLE service, DWORD level) {
  DWORD needed = sizeof(Info);
  std::vector<BYTE> buffer;
  // The first try has room for the bare structure only. When strings follow it the call fails,
  // puts the full size into needed, and the next round uses that. It is a loop because the setting
  // may grow between two calls.
  for (;;) {
    buffer.assign(needed, 0);
    if (QueryServiceConfig2W(service, level, buffer.data(), needed, &needed)) return buffer;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return lastError();
  }
}

class _WinService : public Service {
 public:
  explicit _WinService(SC_HANDLE handle) : _handle(handle) {}

  MaybeError start() override {
    // Success means the start was accepted, not that the service is running; status() shows its
    // progress.
    if (!StartServiceW(_handle.get(), 0, nullptr)) return lastError();
    return std::nullopt;
  }

  MaybeError stop() override {
    SERVICE_STATUS status{};
    if (!ControlService(_handle.get(), SERVICE_CONTROL_STOP, &status)) return lastError();
    return std::nullopt;
  }

  // The service's own exit code carries meaning only when exitCode is
  // ERROR_SERVICE_SPECIFIC_ERROR.
  Result<ServiceStatus> status() override {
    SERVICE_STATUS_PROCESS native{};
    DWORD needed = 0;
    if (!QueryServiceStatusEx(_handle.get(), SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<BYTE*>(&native), sizeof native, &needed)) {
      return lastError();
    }
    return ServiceStatus{
        .state = _stateOf(native.dwCurrentState),
        .acceptsStop = (native.dwControlsAccepted & SERVICE_ACCEPT_STOP) != 0,
        .exitCode = native.dwWin32ExitCode,
        .serviceExitCode = native.dwServiceSpecificExitCode,
        .processId = native.dwProcessId,
    };
  }

  MaybeError remove() override {
    // Marked already (another handle, the Services console's, keeps it): it goes when that
    // handle closes, which creating the service again waits out.
    if (!DeleteService(_handle.get()) && GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE) {
      return lastError();
    }
    return std::nullopt;
  }

  Result<ServiceRecord> record() override {
    DWORD needed = 0;
    // Called without a buffer on purpose: it fails, but sets needed to the size of the structure
    // and the strings behind it.
    QueryServiceConfigW(_handle.get(), nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!QueryServiceConfigW(_handle.get(), config, needed, &needed)) return lastError();
    // The strings are copied out of the buffer here, since config's pointers lead into it. The
    // name stays empty, as the native answer does not hold it. A start type other than automatic,
    // a disabled one too, reads as demand.
    ServiceRecord record{
        .name = {},
        .displayName = fromWide(config->lpDisplayName ? config->lpDisplayName : L""),
        .description = {},
        .startType =
            config->dwStartType == SERVICE_AUTO_START ? StartType::automatic : StartType::demand,
        .dependencies = _names(config->lpDependencies),
        .sidType = SidType::none,
        .commandLine = fromWide(config->lpBinaryPathName ? config->lpBinaryPathName : L""),
    };
    auto description = _config2<SERVICE_DESCRIPTIONW>(_handle.get(), SERVICE_CONFIG_DESCRIPTION);
    if (!description.ok()) return description.error();
    const auto* text = reinterpret_cast<SERVICE_DESCRIPTIONW*>(description.value().data());
    // The pointer is null for a service without a description, and the record keeps its empty one.
    if (text->lpDescription) record.description = fromWide(text->lpDescription);
    auto sid = _config2<SERVICE_SID_INFO>(_handle.get(), SERVICE_CONFIG_SERVICE_SID_INFO);
    // A failed query is not an error: a manager that does not know service SIDs leaves the type at
    // none, in line with what describe() tolerates.
    if (sid.ok() && reinterpret_cast<SERVICE_SID_INFO*>(sid.value().data())->dwServiceSidType ==
                        SERVICE_SID_TYPE_UNRESTRICTED) {
      record.sidType = SidType::unrestricted;
    }
    return record;
  }

 private:
  _ScHandle _handle;
};

class _WinServiceManager : public ServiceManager {
 public:
  explicit _WinServiceManager(SC_HANDLE handle) : _handle(handle) {}

  Result<std::unique_ptr<Service>> createService(const ServiceRecord& record) override {
    const std::wstring dependencies = _multiString(record.dependencies);
    // No account and no password: the service runs as LocalSystem.
    const SC_HANDLE handle = CreateServiceW(
        _handle.get(), toWide(record.name).c_str(), toWide(record.displayName).c_str(),
        SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
        record.startType == StartType::automatic ? SERVICE_AUTO_START : SERVICE_DEMAND_START,
        SERVICE_ERROR_NORMAL, toWide(record.commandLine).c_str(), nullptr, nullptr,
        dependencies.c_str(), nullptr, nullptr);
    if (!handle) return lastError();
    // From here the object owns the handle, so it is closed on the error path too.
    auto service = std::make_unique<_WinService>(handle);
    if (auto error = describe(handle, record)) {
      // Undoes a half-made service. DeleteService only marks it; it goes once its handles are
      // closed, ours among them when this function returns.
      service->remove();
      return *error;
    }
    return std::unique_ptr<Service>(std::move(service));
  }

  Result<std::unique_ptr<Service>> openService(const std::string& name) override {
    const SC_HANDLE handle = OpenServiceW(_handle.get(), toWide(name).c_str(), SERVICE_ALL_ACCESS);
    if (!handle) return lastError();
    return std::unique_ptr<Service>(std::make_unique<_WinService>(handle));
  }

 private:
  static MaybeError describe(SC_HANDLE handle, const ServiceRecord& record) {
    // A modifiable copy, because the structure wants a non-const pointer; it has to outlive the
    // call below.
    std::wstring text = toWide(record.description);
    SERVICE_DESCRIPTIONW description{text.data()};
    if (!ChangeServiceConfig2W(handle, SERVICE_CONFIG_DESCRIPTION, &description)) {
      return lastError();
    }
    if (record.sidType == SidType::unrestricted) {
      SERVICE_SID_INFO sid{SERVICE_SID_TYPE_UNRESTRICTED};
      // A service manager without service SIDs (Wine's) refuses the level; the service runs
      // the same without one there.
      if (!ChangeServiceConfig2W(handle, SERVICE_CONFIG_SERVICE_SID_INFO, &sid) &&
          GetLastError() != ERROR_INVALID_LEVEL) {
        return lastError();
      }
    }
    if (record.restartAfterCrash) {
      // Again after 1 s, 5 s, then 30 s; the count of failures starts anew after a day.
      SC_ACTION restarts[] = {
          {SC_ACTION_RESTART, 1000}, {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 30000}};
      // The last action repeats, so a fourth failure within the period also waits 30 s. A process
      // that reports itself stopped before it ends does not count as failed. The fields left null
      // keep the reboot message and the command unchanged.
      SERVICE_FAILURE_ACTIONSW actions{};
      actions.dwResetPeriod = 24 * 60 * 60;
      actions.cActions = ARRAYSIZE(restarts);
      actions.lpsaActions = restarts;
      if (!ChangeServiceConfig2W(handle, SERVICE_CONFIG_FAILURE_ACTIONS, &actions)) {
        return lastError();
      }
    }
    return std::nullopt;
  }

  _ScHandle _handle;
};

}  // namespace

Result<std::unique_ptr<ServiceManager>> openServiceManager() {
  // The two nulls mean this machine and its active service database. Full access is asked for at
  // once, so a caller without administrator rights fails here, not at a later operation.
  const SC_HANDLE handle = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  if (!handle) return lastError();
  return std::unique_ptr<ServiceManager>(std::make_unique<_WinServiceManager>(handle));
}

}  // namespace kivo::platform
