#include "platform/boot_id.h"

#include "platform/windows_api_win.h"

namespace kivo::platform {

// Windows counts its boots in the registry.
std::string bootId() {
  DWORD count = 0;
  DWORD size = sizeof count;
  if (RegGetValueW(HKEY_LOCAL_MACHINE,
                   L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory "
                   L"Management\\PrefetchParameters",
                   L"BootId", RRF_RT_REG_DWORD, nullptr, &count, &size) != ERROR_SUCCESS) {
    return {};
  }
  return "boot " + std::to_string(count) + "\n";
}

}  // namespace kivo::platform
