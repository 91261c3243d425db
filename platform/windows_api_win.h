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
