// A tunnel library for the host's tests: writes the path it was given, as UTF-8, into the
// file KIVO_PROBE_OUT names, and returns false for a path that ends in "fail". Built without
// PROBE_WITH_ENTRY it has no entry at all.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/file_io.h"
#include "platform/text_encoding.h"

#ifdef PROBE_WITH_ENTRY
extern "C" __attribute__((visibility("default"))) int32_t WireGuardTunnelService(
    const char16_t* configPath) {
  const std::string path = kivo::platform::utf16ToUtf8(configPath);
  if (const char* out = std::getenv("KIVO_PROBE_OUT")) {
    kivo::platform::writePrivateFile(out, path);
  }
  return !std::string_view(path).ends_with("fail");
}
#else
extern "C" __attribute__((visibility("default"))) int32_t SomethingElse() {
  return 1;
}
#endif
