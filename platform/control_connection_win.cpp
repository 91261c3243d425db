/*
 * Runs one end of the control channel over a named pipe opened for overlapped I/O. read and write
 * start an operation, then leave the waiting to PipeOperation::finish, which gets the connection's
 * deadline. checkServer serves the dialing end: it compares the process behind the pipe with the
 * one the service manager reports for the service.
 */
#include "platform/control_connection.h"

#include <memory>
#include <thread>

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

}  // namespace

Result<ControlConnection> ControlConnection::dial(std::chrono::milliseconds timeout) {
  const auto path = controlChannelPath();
  const auto end = Clock::now() + timeout;
  for (;;) {
    // Anonymous: the service can learn nothing of the caller's identity through it.
    HANDLE pipe =
        CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS, nullptr);
    if (pipe != INVALID_HANDLE_VALUE) return ControlConnection(reinterpret_cast<intptr_t>(pipe));
    const DWORD failure = GetLastError();
    // The time is checked only after a try, so even a timeout of zero makes one attempt.
    if (failure != ERROR_PIPE_BUSY || Clock::now() >= end) return systemError(failure);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ControlConnection::ControlConnection(intptr_t handle) : _handle(handle) {}

// The pipe's access list admits only the system and people logged on at the machine.
MaybeError ControlConnection::checkCaller() const {
  return std::nullopt;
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
