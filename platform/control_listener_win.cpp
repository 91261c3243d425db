#include "platform/control_listener.h"

#include <windows.h>

#include "platform/channel_admission.h"
#include "platform/channel_people_win.h"
#include "platform/pipe_io_win.h"
#include "platform/system_folders.h"
#include "platform/windows_api_win.h"

namespace kivo::platform {

namespace {

HANDLE _native(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// How often the waiting instance's access list is compared with the channel group's members:
// a person added to the group gets in within this, without waiting for anyone else to connect.
constexpr auto _peopleCheckEvery = std::chrono::seconds(5);

// One more instance of the pipe; the first one fails when any process has a pipe of the name.
Result<HANDLE> _newInstance(const std::filesystem::path& path, bool first,
                            const std::vector<std::string>& people) {
  const SecurityDescriptor descriptor(toWide(channelSddl(people)).c_str());
  if (!descriptor) return lastError();
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
  const DWORD openMode =
      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  const HANDLE pipe = CreateNamedPipeW(
      path.c_str(), openMode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_REJECT_REMOTE_CLIENTS,
      PIPE_UNLIMITED_INSTANCES, 0, 0, 0, &attributes);
  const DWORD failure = GetLastError();
  if (pipe == INVALID_HANDLE_VALUE) return systemError(failure, fromWide(path.wstring()));
  return pipe;
}

}  // namespace

// The socket is the instance that waits for the next client, the wake event is set by close().
Result<std::unique_ptr<ControlListener>> ControlListener::create() {
  const auto path = controlChannelPath();
  // Wine ignores FILE_FLAG_FIRST_PIPE_INSTANCE: a pipe of the name that exists already is
  // looked for first as well.
  if (WaitNamedPipeW(path.c_str(), 1) || GetLastError() != ERROR_FILE_NOT_FOUND) {
    return systemError(ERROR_PIPE_BUSY, fromWide(path.wstring()));
  }
  auto people = channelPeople();
  auto first = _newInstance(path, true, people);
  if (!first.ok()) return first.error();
  const HANDLE wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!wake) {
    const Error error = lastError();
    CloseHandle(first.value());
    return error;
  }
  std::unique_ptr<ControlListener> listener(new ControlListener(
      path, reinterpret_cast<intptr_t>(first.value()), reinterpret_cast<intptr_t>(wake), -1));
  listener->_people = std::move(people);
  return listener;
}

ControlListener::ControlListener(std::filesystem::path path, intptr_t socket, intptr_t wake,
                                 intptr_t lock)
    : _path(std::move(path)), _socket(socket), _wake(wake), _lock(lock) {}

ControlListener::~ControlListener() {
  close();
  if (_socket != -1) CloseHandle(_native(_socket));
  CloseHandle(_native(_wake));
}

Result<ControlConnection> ControlListener::accept() {
  const HANDLE wake = _native(_wake);
  for (;;) {
    if (WaitForSingleObject(wake, 0) == WAIT_OBJECT_0) {
      return Error{"The control channel is closed."};
    }
    // A failed instance earlier is made again, so a passing shortage never ends the service.
    if (_socket == -1) {
      auto people = channelPeople();
      auto instance = _newInstance(_path, false, people);
      if (!instance.ok()) return instance.error();
      _socket = reinterpret_cast<intptr_t>(instance.value());
      _people = std::move(people);
    }
    const HANDLE pipe = _native(_socket);
    PipeOperation operation;
    const BOOL connected = ConnectNamedPipe(pipe, operation.overlapped());
    const DWORD started = connected ? ERROR_SUCCESS : GetLastError();
    // A client that came between the instance's creation and this call is connected already.
    if (connected || started == ERROR_PIPE_CONNECTED) break;
    if (started == ERROR_IO_PENDING && _waitReplacingForNewPeople(operation)) continue;
    SetLastError(started);
    auto waited = operation.finish(pipe, FALSE, std::chrono::steady_clock::time_point::max(), wake);
    if (waited.ok()) break;
    // A client that opened the instance and closed it before the accept leaves it refusing
    // every later one (ERROR_NO_DATA) until it is disconnected; so does any other failure.
    if (!DisconnectNamedPipe(pipe)) {
      CloseHandle(pipe);
      _socket = -1;
    }
    if (operation.failure() != ERROR_NO_DATA) return waited.error();
  }
  const HANDLE pipe = _native(_socket);
  // The next instance exists before this one is handed out, so clients never find none.
  auto people = channelPeople();
  auto next = _newInstance(_path, false, people);
  _socket = next.ok() ? reinterpret_cast<intptr_t>(next.value()) : -1;
  _people = std::move(people);
  return ControlConnection(reinterpret_cast<intptr_t>(pipe));
}

// Waits for a client or the close, comparing the channel group's members with the instance's
// now and then, without cancelling the wait: a cancelled instance need not listen again. Where
// they changed, a new instance is made before the old one goes, so clients never find none;
// one that opens the old one in that moment is cut off (`kivod ctl` says "pipe"), and its next
// try gets in. True when the instance was replaced.
bool ControlListener::_waitReplacingForNewPeople(PipeOperation& operation) {
  while (!operation.ended(_peopleCheckEvery, _native(_wake))) {
    auto people = channelPeople();
    if (people == _people) continue;
    auto fresh = _newInstance(_path, false, people);
    if (!fresh.ok()) continue;
    const HANDLE old = _native(_socket);
    SetLastError(ERROR_IO_PENDING);
    operation.finish(old, FALSE, std::chrono::steady_clock::time_point::min());
    CloseHandle(old);
    _socket = reinterpret_cast<intptr_t>(fresh.value());
    _people = std::move(people);
    return true;
  }
  return false;
}

void ControlListener::close() {
  _closed = true;
  SetEvent(_native(_wake));
}

}  // namespace kivo::platform
