#include "platform/folder_lockdown.h"

#include "platform/command_line.h"
#include "platform/system_folders.h"
#include "platform/text_encoding.h"
#include "platform/windows_api_win.h"

namespace kivo::platform {

// The grants replace the inherited list: the system account and administrators get full
// control, inherited by all that is made in the folder later.
MaybeError lockDownFolder(const std::filesystem::path& folder) {
  // The system's own icacls by its full path: the daemon runs elevated, and the current
  // folder or the search path could offer another one.
  const auto tool = systemLibraryFolder() / L"icacls.exe";
  std::wstring commandLine =
      toWide(joinCommandLine({pathToUtf8(tool), pathToUtf8(folder), "/inheritance:r", "/grant:r",
                              "*S-1-5-18:(OI)(CI)F", "*S-1-5-32-544:(OI)(CI)F"}));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, nullptr, &startup, &process)) {
    return lastError(tool);
  }
  UniqueHandle processHandle(process.hProcess);
  UniqueHandle threadHandle(process.hThread);
  DWORD status = 1;
  if (WaitForSingleObject(process.hProcess, INFINITE) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process.hProcess, &status)) {
    return lastError(tool);
  }
  if (status != 0) return Error{"icacls: exit status " + std::to_string(status)};
  return std::nullopt;
}

}  // namespace kivo::platform
