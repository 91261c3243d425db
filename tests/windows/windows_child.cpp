#include "windows_child.h"

#include <windows.h>

#include <random>
#include <thread>

#include "platform/command_line.h"
#include "platform/text_encoding.h"
#include "platform/windows_api_win.h"

namespace kivo::test {

using platform::UniqueHandle;

ChildOutput runProgram(const std::vector<std::string>& arguments, const std::string& input,
                       const std::filesystem::path& folder, std::chrono::milliseconds limit) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readOut, writeOut, readIn, writeIn, readErr, writeErr;
  if (!CreatePipe(&readOut, &writeOut, &inherit, 0)) return {};
  if (!CreatePipe(&readIn, &writeIn, &inherit, 0)) return {};
  if (!CreatePipe(&readErr, &writeErr, &inherit, 0)) return {};
  UniqueHandle ourOut(readOut), theirOut(writeOut), theirIn(readIn), ourIn(writeIn),
      ourErr(readErr), theirErr(writeErr);
  for (HANDLE ours : {readOut, writeIn, readErr})
    SetHandleInformation(ours, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = readIn;
  startup.hStdOutput = writeOut;
  startup.hStdError = writeErr;
  std::wstring commandLine = platform::toWide(platform::joinCommandLine(arguments));
  const std::wstring program = platform::toWide(arguments.front());
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    return {};
  }
  UniqueHandle processHandle(process.hProcess), thread(process.hThread);
  theirOut.reset();
  theirIn.reset();
  theirErr.reset();

  std::thread feeder([&, pipe = ourIn.release()] {
    DWORD wrote = 0;
    if (!input.empty()) WriteFile(pipe, input.data(), input.size(), &wrote, nullptr);
    CloseHandle(pipe);
  });
  ChildOutput result;
  const auto drain = [](HANDLE pipe, std::string& into) {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
      into.append(buffer, got);
  };
  std::thread reader([&] { drain(ourOut.get(), result.output); });
  std::thread errorReader([&] { drain(ourErr.get(), result.errors); });
  const bool ended =
      WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(process.hProcess, 255);
  WaitForSingleObject(process.hProcess, INFINITE);
  feeder.join();
  reader.join();
  errorReader.join();
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  result.exitCode = ended ? static_cast<int>(code) : -1;
  return result;
}

StartedProgram::StartedProgram(const std::vector<std::string>& arguments) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring commandLine = platform::toWide(platform::joinCommandLine(arguments));
  const std::wstring program = platform::toWide(arguments.front());
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return;
  }
  CloseHandle(process.hThread);
  _process = process.hProcess;
}

StartedProgram::~StartedProgram() {
  if (!_process) return;
  if (running()) {
    TerminateProcess(_process, 255);
    WaitForSingleObject(_process, 10000);
  }
  CloseHandle(_process);
}

bool StartedProgram::running() const {
  return _process && WaitForSingleObject(_process, 0) == WAIT_TIMEOUT;
}

int StartedProgram::waitForExit(std::chrono::milliseconds limit) {
  if (!_process ||
      WaitForSingleObject(_process, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    return -1;
  }
  DWORD code = 0;
  GetExitCodeProcess(_process, &code);
  return static_cast<int>(code);
}

std::filesystem::path distFolder() {
  return KIVO_DIST_WINDOWS_PATH;
}

TemporaryFolder::TemporaryFolder() {
  std::random_device random;
  _path = std::filesystem::temp_directory_path() / ("kivo-test-" + std::to_string(random()));
  std::filesystem::create_directories(_path);
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

bool underWine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

}  // namespace kivo::test
