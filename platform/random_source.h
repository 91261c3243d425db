#pragma once

#include <cstdint>
#include <span>

#include "platform/error.h"

namespace kivo::platform {

// Fills `bytes` from the system's cryptographic random source.
MaybeError fillRandom(std::span<uint8_t> bytes);

}  // namespace kivo::platform
