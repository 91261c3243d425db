#pragma once

#include <array>
#include <cstdint>

namespace kivo::common {

using X25519Bytes = std::array<uint8_t, 32>;

// The X25519 function of RFC 7748: the scalar is clamped, the top bit of u is ignored, and
// every step takes the same time whatever the scalar holds.
X25519Bytes x25519(const X25519Bytes& scalar, const X25519Bytes& u);

// X25519 of the scalar and the base point u = 9.
X25519Bytes x25519Base(const X25519Bytes& scalar);

}  // namespace kivo::common
