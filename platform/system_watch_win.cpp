/*
 * Waits on up to three handles at once: a lasting event that wakeUp sets, the watched process and
 * a notice of address changes. The last two are opened for a single wait and closed when it
 * returns, while the event belongs to the watch.
 */
#include "platform/system_watch.h"

#include <winsock2.h>
#include <iphlpapi.h>

#include "platform/windows_api_win.h"

namespace kivo::platform {

namespace {

class _WindowsWatch : public SystemWatch {
 public:
  explicit _WindowsWatch(HANDLE wake) : _wake(wake) {}

  Woke wait(const Wait& what) override {
    UniqueHandle process;
    if (what.processId) {
      process = UniqueHandle(OpenProcess(SYNCHRONIZE, FALSE, what.processId));
      if (!process) return Woke::processEnded;
    }
    // Asked anew each time: only changes from here on count.
    UniqueHandle changed;
    OVERLAPPED overlapped{};
    HANDLE notice = nullptr;
    if (what.network) {
      changed = UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr));
      overlapped.hEvent = changed.get();
      // If the notice cannot be requested, the event is dropped and the wait goes on with the
      // other handles.
      if (changed && NotifyAddrChange(&notice, &overlapped) != ERROR_IO_PENDING) changed.reset();
    }
    HANDLE waits[3];
    DWORD count = 0;
    waits[count++] = _wake.get();
    // The handles are packed without gaps, so the places vary: the network is at 2 behind a
    // process, and at 1 without one.
    const DWORD processAt = process ? count++ : MAXDWORD;
    if (process) waits[processAt] = process.get();
    const DWORD networkAt = changed ? count++ : MAXDWORD;
    if (changed) waits[networkAt] = changed.get();
    // Raised to at least 1 ms, as a negative count would turn into a huge unsigned limit.
    const DWORD limit =
        what.limit ? static_cast<DWORD>(std::max<int64_t>(what.limit->count(), 1)) : INFINITE;
    const DWORD woke = WaitForMultipleObjects(count, waits, FALSE, limit);
    // The request points at the local OVERLAPPED, so it is withdrawn before the function returns.
    if (changed) CancelIPChangeNotify(&overlapped);
    if (woke == WAIT_OBJECT_0) return Woke::wokenUp;
    if (woke == WAIT_OBJECT_0 + processAt) return Woke::processEnded;
    if (woke == WAIT_OBJECT_0 + networkAt) return Woke::networkChanged;
    return Woke::timedOut;
  }

  void wakeUp() override { SetEvent(_wake.get()); }

 private:
  UniqueHandle _wake;
};

}  // namespace

// Windows names no link in its change notice; the keeper's own pacing covers the tunnel's.
Result<std::unique_ptr<SystemWatch>> SystemWatch::create(std::string) {
  // An auto-reset event: it stays set until a wait takes it, which keeps a wake-up sent between
  // waits, and that wait clears it.
  HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (!wake) return lastError(std::string_view("CreateEvent"));
  return std::unique_ptr<SystemWatch>(std::make_unique<_WindowsWatch>(wake));
}

}  // namespace kivo::platform
