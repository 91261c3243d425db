/*
 * Carries one overlapped pipe operation from its start to its outcome. The caller starts it with
 * overlapped() and passes the call's result to finish(), which returns at once or waits on the
 * operation's event, the deadline and an optional second handle. The object must outlive the
 * operation, since the system writes into its OVERLAPPED.
 */
#include "platform/pipe_io_win.h"

#include <algorithm>

namespace kivo::platform {

// Manual reset, so a wait in ended() leaves the event signalled for finish().
PipeOperation::PipeOperation() : _event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  _overlapped.hEvent = _event.get();
}

bool PipeOperation::ended(std::chrono::milliseconds time, HANDLE other) {
  const HANDLE waits[] = {_event.get(), other};
  return WaitForMultipleObjects(other ? 2 : 1, waits, FALSE, static_cast<DWORD>(time.count())) !=
         WAIT_TIMEOUT;
}

Result<DWORD> PipeOperation::finish(HANDLE pipe, BOOL started,
                                    std::chrono::steady_clock::time_point deadline, HANDLE other) {
  DWORD moved = 0;
  const auto failed = [&](DWORD code) {
    _failure = code;
    return systemError(code);
  };
  if (started) {
    if (!GetOverlappedResult(pipe, &_overlapped, &moved, FALSE)) return failed(GetLastError());
    return moved;
  }
  // The last error must still be the starting call's at this point.
  if (const DWORD code = GetLastError(); code != ERROR_IO_PENDING) return failed(code);

  // The operation comes first because the lowest signalled index is reported: if both are
  // signalled, its outcome wins.
  const HANDLE waits[] = {_event.get(), other};
  const DWORD count = other ? 2 : 1;
  for (;;) {
    // Rounded up, so 0.4 ms left waits 1 ms instead of counting as passed.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const DWORD wait =
        left.count() <= 0
            ? WAIT_TIMEOUT
            : WaitForMultipleObjects(count, waits, FALSE,
                                     static_cast<DWORD>(std::min<int64_t>(left.count(), 60'000)));
    if (wait == WAIT_OBJECT_0) break;
    // With 90 s left, the first wait ends after 60 s and the loop waits for the remaining 30.
    if (wait == WAIT_TIMEOUT && left.count() > 60'000) continue;
    // Cancelled, the operation must still end before its buffer and event go.
    const DWORD code = wait == WAIT_FAILED ? GetLastError() : ERROR_OPERATION_ABORTED;
    CancelIoEx(pipe, &_overlapped);
    GetOverlappedResult(pipe, &_overlapped, &moved, TRUE);
    _failure = code;
    if (wait == WAIT_TIMEOUT) return Error{"The control channel's deadline has passed."};
    if (wait == WAIT_OBJECT_0 + 1) return Error{"The control channel is closed."};
    return systemError(code);
  }
  if (!GetOverlappedResult(pipe, &_overlapped, &moved, FALSE)) return failed(GetLastError());
  return moved;
}

}  // namespace kivo::platform
