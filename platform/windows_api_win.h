#pragma once

// Small helpers shared by the Win32 implementation files of the platform layer.
#include <windows.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace kivo::platform {

std::wstring toWide(std::string_view utf8);
std::string fromWide(std::wstring_view utf16);

// The system's wording of `code`, after "context: " when a context is given.
Error systemError(DWORD code, std::string_view context = {});
inline Error lastError(std::string_view context = {}) {
  return systemError(GetLastError(), context);
}
Error lastError(const std::filesystem::path& path);

// The identifier as text ("S-1-5-18"); empty when it is not one.
std::string sidText(PSID sid);

// The system, the Administrators group or the installer service (TrustedInstaller): who may
// own or change what privileged code runs and keeps.
bool isAdministrativeSid(PSID sid);

// A security descriptor made from SDDL text, freed when it goes; empty when the text is bad.
class SecurityDescriptor {
 public:
  explicit SecurityDescriptor(const wchar_t* sddl);
  ~SecurityDescriptor() { LocalFree(_descriptor); }
  SecurityDescriptor(const SecurityDescriptor&) = delete;
  SecurityDescriptor& operator=(const SecurityDescriptor&) = delete;

  explicit operator bool() const { return _descriptor != nullptr; }
  PSECURITY_DESCRIPTOR get() const { return _descriptor; }
  PSID owner() const;
  PACL dacl() const;

 private:
  PSECURITY_DESCRIPTOR _descriptor = nullptr;
};

// A kernel handle closed when it goes; empty for both null and INVALID_HANDLE_VALUE.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : _handle(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : _handle(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueHandle() { reset(); }

  explicit operator bool() const { return _handle && _handle != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return _handle; }
  HANDLE release() {
    HANDLE handle = _handle;
    _handle = nullptr;
    return handle;
  }
  void reset(HANDLE handle = nullptr) {
    if (*this) CloseHandle(_handle);
    _handle = handle;
  }

 private:
  HANDLE _handle = nullptr;
};

}  // namespace kivo::platform
