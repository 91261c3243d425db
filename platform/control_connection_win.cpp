#include "platform/control_connection.h"

#include <exception>
#include <memory>
#include <thread>
#include <vector>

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

// Service handles must go to CloseServiceHandle, not CloseHandle, hence a deleter of their own.
struct _CloseServiceHandle {
  void operator()(SC_HANDLE handle) const { CloseServiceHandle(handle); }
};
using _ServiceHandle = std::unique_ptr<SC_HANDLE__, _CloseServiceHandle>;

Result<std::vector<BYTE>> _tokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS what) {
  DWORD size = 0;
  GetTokenInformation(token, what, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token, what, buffer.data(), size, &size)) return lastError();
  return buffer;
}

Result<CallerToken> _callerToken(HANDLE token) {
  const auto user = _tokenInformation(token, TokenUser);
  if (!user.ok()) return user.error();
  const auto groups = _tokenInformation(token, TokenGroups);
  if (!groups.ok()) return groups.error();
  CallerToken caller{sidText(reinterpret_cast<const TOKEN_USER*>(user.value().data())->User.Sid),
                     {}};
  const auto* list = reinterpret_cast<const TOKEN_GROUPS*>(groups.value().data());
  for (DWORD index = 0; index < list->GroupCount; ++index) {
    caller.groups.push_back({sidText(list->Groups[index].Sid), list->Groups[index].Attributes});
  }
  return caller;
}

// This process's account turned away by the pipe's access list.
Error _ownRefusal() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return systemError(ERROR_ACCESS_DENIED);
  }
  const UniqueHandle owned(token);
  return channelRefusal(token);
}

}  // namespace

Result<ControlConnection> ControlConnection::dial(std::chrono::milliseconds timeout) {
  const auto path = controlChannelPath();
  const auto end = Clock::now() + timeout;
  for (;;) {
    // Identification: the service learns who calls, but cannot act as the caller.
    HANDLE pipe = CreateFileW(
        path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) return ControlConnection(reinterpret_cast<intptr_t>(pipe));
    const DWORD failure = GetLastError();
    if (failure == ERROR_ACCESS_DENIED) return _ownRefusal();
    if (failure != ERROR_PIPE_BUSY || Clock::now() >= end) return systemError(failure);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ControlConnection::ControlConnection(intptr_t handle) : _handle(handle) {}

bool ControlConnection::callerKnownOnAccept() {
  return false;
}

// The pipe's access list turned others away already; this holds where an access list was made
// before a person left the group, and where the system does not keep pipes' access lists.
MaybeError ControlConnection::checkCaller() const {
  if (!ImpersonateNamedPipeClient(_native(_handle))) return lastError();
  HANDLE token = nullptr;
  // As the service itself: at identification level the caller's token opens nothing.
  const BOOL opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token);
  const DWORD failure = GetLastError();
  // Going on as the caller would be worse than ending.
  if (!RevertToSelf()) std::terminate();
  if (!opened) return systemError(failure);
  const UniqueHandle owned(token);
  const auto caller = _callerToken(token);
  if (!caller.ok()) return caller.error();
  if (admitsCaller(channelPeople(), caller.value())) return std::nullopt;
  return channelRefusal(token);
}

MaybeError ControlConnection::checkServer(const std::string& serviceName) const {
  ULONG server = 0;
  if (!GetNamedPipeServerProcessId(_native(_handle), &server)) return lastError();
  // Least access: a caller without administrator rights may still ask.
  const _ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return lastError();
  const _ServiceHandle service(
      OpenServiceW(manager.get(), toWide(serviceName).c_str(), SERVICE_QUERY_STATUS));
  if (!service) return lastError();
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  if (!QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                            sizeof status, &needed)) {
    return lastError();
  }
  // A stopped service reports process 0, which must never pass as a match. If the service runs as
  // process 812 and the pipe belongs to 4040, the caller gets the error.
  if (status.dwProcessId == 0 || status.dwProcessId != server) {
    return Error{"The control channel is served by process " + std::to_string(server) +
                 ", not by the service " + serviceName + "."};
  }
  return std::nullopt;
}

ControlConnection::ControlConnection(ControlConnection&& other) noexcept
    : _handle(other._handle), _deadline(other._deadline) {
  // Marks the handle as handed over, so that it is closed once.
  other._handle = -1;
}

ControlConnection::~ControlConnection() {
  // What was written stays readable by the other end after the close.
  if (_handle != -1) CloseHandle(_native(_handle));
}

Result<size_t> ControlConnection::read(std::span<char> buffer) {
  const HANDLE pipe = _native(_handle);
  // While the read is pending the system writes to the buffer and the OVERLAPPED structure, so
  // both must stay in place until the operation is over.
  PipeOperation operation;
  const auto size = static_cast<DWORD>(std::min<size_t>(buffer.size(), 1u << 30));
  // FALSE may only mean that the read is still pending, so the result goes to finish instead of
  // being judged here.
  const BOOL started = ReadFile(pipe, buffer.data(), size, nullptr, operation.overlapped());
  auto got = operation.finish(pipe, started, _deadline);
  if (got.ok()) return static_cast<size_t>(got.value());
  // The other end closed: the end of the stream.
  const DWORD failure = operation.failure();
  // Reported as 0 bytes, this ends readLine the same way as an orderly close on a socket.
  if (failure == ERROR_BROKEN_PIPE || failure == ERROR_PIPE_NOT_CONNECTED) return size_t{0};
  return got.error();
}

MaybeError ControlConnection::write(std::string_view data) {
  const HANDLE pipe = _native(_handle);
  while (!data.empty()) {
    PipeOperation operation;
    // A size of exactly 4 GiB would become 0 as a DWORD and the loop would never advance; in
    // pieces of up to 1 GiB it takes at least four rounds.
    const auto size = static_cast<DWORD>(std::min<size_t>(data.size(), 1u << 30));
    const BOOL started = WriteFile(pipe, data.data(), size, nullptr, operation.overlapped());
    auto wrote = operation.finish(pipe, started, _deadline);
    // Earlier rounds may already have sent part of the data, and the error does not say how much.
    if (!wrote.ok()) return wrote.error();
    data.remove_prefix(wrote.value());
  }
  return std::nullopt;
}

}  // namespace kivo::platform
