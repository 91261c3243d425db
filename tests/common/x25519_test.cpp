/*
 * Checks x25519 and x25519Base against fixed vectors, against libsodium on random input, and on
 * points outside the usual range. Two helpers turn hex text or one small number into little-endian
 * X25519Bytes, and results are compared as whole arrays. The tests share no state, so they can run
 * in any order.
 */
#include "common/x25519.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

namespace kivo::common {
namespace {

// Expects 64 hex digits for 32 bytes. Digits beyond them are ignored, while 62 or fewer make
// substr or stoi throw.
X25519Bytes fromHex(const std::string& hex) {
  X25519Bytes bytes{};
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
  return bytes;
}

// The coordinate is little-endian, so byte 0 is the lowest and base(9) is the curve's standard
// base point.
X25519Bytes base(uint8_t u) {
  X25519Bytes bytes{};
  bytes[0] = u;
  return bytes;
}

TEST(X25519Test, MatchesTheRfcVectors) {
  EXPECT_EQ(x25519(fromHex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4"),
                   fromHex("e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c")),
            fromHex("c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"));
  // The top bit of u is set here and must be ignored.
  EXPECT_EQ(x25519(fromHex("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d"),
                   fromHex("e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493")),
            fromHex("95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"));
}

TEST(X25519Test, MatchesTheRfcDiffieHellmanExample) {
  const auto alice = fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
  const auto bob = fromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
  const auto alicePublic = x25519Base(alice);
  const auto bobPublic = x25519Base(bob);
  EXPECT_EQ(alicePublic,
            fromHex("8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"));
  EXPECT_EQ(bobPublic, fromHex("de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"));
  const auto shared = fromHex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
  EXPECT_EQ(x25519(alice, bobPublic), shared);
  EXPECT_EQ(x25519(bob, alicePublic), shared);
}

TEST(X25519Test, MatchesTheRfcIterationToAThousand) {
  X25519Bytes k = base(9), u = base(9);
  for (int i = 1; i <= 1000; ++i) {
    const auto next = x25519(k, u);
    // u has to take the old scalar before k is overwritten, or both would hold the new result.
    u = k;
    k = next;
    if (i == 1) {
      EXPECT_EQ(k, fromHex("422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079"));
    }
  }
  EXPECT_EQ(k, fromHex("684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51"));
}

TEST(X25519Test, AgreesWithLibsodiumOnRandomScalarsAndPoints) {
  ASSERT_GE(sodium_init(), 0);
  for (int i = 0; i < 4000; ++i) {
    X25519Bytes scalar, u, expected;
    randombytes_buf(scalar.data(), scalar.size());
    randombytes_buf(u.data(), u.size());
    ASSERT_EQ(crypto_scalarmult_curve25519_base(expected.data(), scalar.data()), 0);
    ASSERT_EQ(x25519Base(scalar), expected) << i;
    // libsodium returns non-zero when the result is all zeros, as for a point of small order. Only
    // this comparison is skipped then; the base point was already compared.
    if (crypto_scalarmult_curve25519(expected.data(), scalar.data(), u.data()) != 0) continue;
    ASSERT_EQ(x25519(scalar, u), expected) << i;
  }
}

TEST(X25519Test, ReducesNonCanonicalPoints) {
  // 2^255 - 19 + 18 is the same field element as 18.
  X25519Bytes aboveP = fromHex("edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f");
  // 0xed + 18 = 0xff, so the lowest byte just fits and nothing has to be carried.
  aboveP[0] += 18;
  X25519Bytes scalar;
  for (size_t i = 0; i < scalar.size(); ++i) scalar[i] = static_cast<uint8_t>(i * 7 + 1);
  EXPECT_EQ(x25519(scalar, aboveP), x25519(scalar, base(18)));
  // A point of small order gives all zeros.
  EXPECT_EQ(x25519(scalar, base(0)), X25519Bytes{});
}

}  // namespace
}  // namespace kivo::common
