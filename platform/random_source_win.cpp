/*
 * Fills the span from the system's preferred generator in pieces of at most 1 GiB, because the
 * length parameter has only 32 bits; an empty span succeeds without any call.
 */
#include "platform/random_source.h"

#include <windows.h>
// After windows.h, which defines the types it uses.
#include <bcrypt.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace kivo::platform {

MaybeError fillRandom(std::span<uint8_t> bytes) {
  while (!bytes.empty()) {
    const auto chunk = static_cast<ULONG>(std::min<size_t>(bytes.size(), 1u << 30));
    const NTSTATUS status =
        BCryptGenRandom(nullptr, bytes.data(), chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // Negative NTSTATUS values are the errors.
    if (status < 0) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
      return Error{std::string("BCryptGenRandom failed with status ") + code};
    }
    bytes = bytes.subspan(chunk);
  }
  return std::nullopt;
}

}  // namespace kivo::platform
