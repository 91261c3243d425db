#pragma once

#include <chrono>

#include "platform/error.h"
#include "platform/windows_api_win.h"

namespace kivo::platform {

// One overlapped operation on a pipe handle, waited for until a deadline; when that passes
// first, the operation is cancelled.
class PipeOperation {
 public:
  PipeOperation();

  OVERLAPPED* overlapped() { return &_overlapped; }
  // The system's code of the last failure that finish() returned.
  DWORD failure() const { return _failure; }

  // Waits up to `time` for the operation, or for `other`, without cancelling anything:
  // whether either ended.
  bool ended(std::chrono::milliseconds time, HANDLE other = nullptr);

  // After the call that started it: its outcome, with the bytes moved. `started` is the
  // call's result; `other`, when given, ends the wait early (a cancel of the operation).
  Result<DWORD> finish(HANDLE pipe, BOOL started, std::chrono::steady_clock::time_point deadline,
                       HANDLE other = nullptr);

 private:
  UniqueHandle _event;
  OVERLAPPED _overlapped{};
  DWORD _failure = 0;
};

}  // namespace kivo::platform
