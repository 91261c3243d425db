// Prints the speed of our X25519 next to libsodium's; with --million it also runs the
// iteration of RFC 7748 to one million and prints whether it ends where the RFC says.
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "common/x25519.h"

using kivo::common::X25519Bytes;
using Clock = std::chrono::steady_clock;

// Mean time of one call, from a single clock reading around all rounds, so the clock's own cost
// hardly counts. `rounds` must be above zero; `work` gets the round's index to vary its input.
template <class Work>
double microsecondsEach(int rounds, Work work) {
  const auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) work(i);
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
}

int main(int argc, char** argv) {
  // Has to come before randombytes_buf(). A repeated call returns 1, so only a negative result is
  // a failure.
  if (sodium_init() < 0) return 1;
  X25519Bytes scalar{}, out{};
  randombytes_buf(scalar.data(), scalar.size());
  constexpr int rounds = 5000;
  const double ours = microsecondsEach(rounds, [&](int i) {
    // Keeps the low eight bits of the index, so the first bytes repeat after 256 rounds; the three
    // timings go through the same sequence of scalars.
    scalar[0] = static_cast<uint8_t>(i);
    out = kivo::common::x25519Base(scalar);
  });
  // The last public key computed above serves as the point for both variable-point timings. It is
  // a copy because they overwrite `out`.
  X25519Bytes point = out;
  const double oursVariable = microsecondsEach(rounds, [&](int i) {
    scalar[0] = static_cast<uint8_t>(i);
    out = kivo::common::x25519(scalar, point);
  });
  const double sodium = microsecondsEach(rounds, [&](int i) {
    scalar[0] = static_cast<uint8_t>(i);
    (void)!crypto_scalarmult_curve25519(out.data(), scalar.data(), point.data());
  });
  std::printf("x25519 with a variable point: ours %.1f us, libsodium %.1f us\n", oursVariable,
              sodium);
  std::printf("x25519 with the base point: ours %.1f us\n", ours);

  if (argc > 1 && std::strcmp(argv[1], "--million") == 0) {
    X25519Bytes k{}, u{};
    k[0] = u[0] = 9;
    const auto start = Clock::now();
    for (int i = 0; i < 1000000; ++i) {
      // The old k becomes the next u, and the result the next k; assigning k first would lose the
      // value u needs.
      const auto next = kivo::common::x25519(k, u);
      u = k;
      k = next;
    }
    const X25519Bytes expected = {0x7c, 0x39, 0x11, 0xe0, 0xab, 0x25, 0x86, 0xfd, 0x86, 0x44, 0x97,
                                  0x29, 0x7e, 0x57, 0x5e, 0x6f, 0x3b, 0xc6, 0x01, 0xc0, 0x88, 0x3c,
                                  0x30, 0xdf, 0x5f, 0x4d, 0xd2, 0xd2, 0x4f, 0x66, 0x54, 0x24};
    // A mismatch is only printed; the exit status stays 0.
    std::printf("one million iterations: %s in %.0f s\n", k == expected ? "match" : "MISMATCH",
                std::chrono::duration<double>(Clock::now() - start).count());
  }
  return 0;
}
