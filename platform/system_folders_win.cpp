/*
 * Asks Windows for its folders and for the running program's path. The folder functions fall back
 * to the usual paths on drive C when the system gives no answer, while executablePath() returns
 * none.
 */
#include "platform/system_folders.h"

#include <windows.h>
// After windows.h, which defines the types they use.
#include <knownfolders.h>
#include <shlobj.h>

#include <string>

namespace kivo::platform {

namespace {

std::wstring _environment(const wchar_t* name) {
  std::wstring value(MAX_PATH, L'\0');
  for (;;) {
    // The result has two meanings: the length without the terminator when the value fits, or the
    // size needed with it when not. A value of 300 characters first gives 301, and after the
    // resize gives 300, which fits. Unset and empty both give 0.
    const DWORD length = GetEnvironmentVariableW(name, value.data(), value.size());
    if (length == 0) return {};
    if (length < value.size()) return value.substr(0, length);
    value.resize(length);
  }
}

}  // namespace

std::filesystem::path programDataFolder() {
  if (auto value = _environment(L"ProgramData"); !value.empty()) return value;
  wchar_t* known = nullptr;
  std::filesystem::path folder = L"C:\\ProgramData";
  if (SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &known) == S_OK) folder = known;
  // The buffer is to be freed whether the call succeeded or not, and only after the path was
  // copied from it.
  CoTaskMemFree(known);
  return folder;
}

std::filesystem::path systemLibraryFolder() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  // A length of MAX_PATH or more is the size needed, and the buffer then holds no path.
  if (length == 0 || length >= MAX_PATH) return L"C:\\Windows\\System32";
  return std::wstring(folder, length);
}

std::optional<std::filesystem::path> executablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), path.size());
    if (length == 0) return std::nullopt;
    // A full buffer may hold a cut path.
    if (length < path.size()) return path.substr(0, length);
    if (path.size() >= 32768) return std::nullopt;
    // Unlike the environment call, this one does not tell the size needed, so the buffer doubles:
    // 260, 520 and so on up to 33280, where the limit above ends the search.
    path.resize(path.size() * 2);
  }
}

std::filesystem::path controlChannelPath() {
  return L"\\\\.\\pipe\\kivo-manager";
}

std::optional<std::filesystem::path> trustedProgramsFolder() {
  return std::nullopt;
}

std::string executableFileName(std::string_view stem) {
  return std::string(stem) + ".exe";
}

}  // namespace kivo::platform
