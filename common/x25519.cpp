#include "common/x25519.h"

namespace kivo::common {

namespace {

// Field elements mod 2^255 - 19 as five 51-bit limbs. Sums are left unreduced: every
// product's inputs stay below 2^53, which keeps the 128-bit sums in range.
using u128 = unsigned __int128;
struct Fe {
  uint64_t v[5];
};

constexpr uint64_t _mask = (uint64_t(1) << 51) - 1;

uint64_t _load64(const uint8_t* p) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

Fe _fromBytes(const X25519Bytes& b) {
  return {{_load64(&b[0]) & _mask, (_load64(&b[6]) >> 3) & _mask, (_load64(&b[12]) >> 6) & _mask,
           (_load64(&b[19]) >> 1) & _mask, (_load64(&b[24]) >> 12) & _mask}};
}

Fe _add(const Fe& a, const Fe& b) {
  Fe r;
  for (int i = 0; i < 5; ++i) r.v[i] = a.v[i] + b.v[i];
  return r;
}

// a - b with 2p added, so no limb goes below zero for a reduced b.
Fe _sub(const Fe& a, const Fe& b) {
  constexpr uint64_t twoP0 = 0xFFFFFFFFFFFDA, twoP = 0xFFFFFFFFFFFFE;
  Fe r;
  r.v[0] = a.v[0] + twoP0 - b.v[0];
  for (int i = 1; i < 5; ++i) r.v[i] = a.v[i] + twoP - b.v[i];
  return r;
}

Fe _carry(const u128 t[5]) {
  Fe r;
  uint64_t c;
  r.v[0] = uint64_t(t[0]) & _mask, c = uint64_t(t[0] >> 51);
  u128 t1 = t[1] + c;
  r.v[1] = uint64_t(t1) & _mask, c = uint64_t(t1 >> 51);
  u128 t2 = t[2] + c;
  r.v[2] = uint64_t(t2) & _mask, c = uint64_t(t2 >> 51);
  u128 t3 = t[3] + c;
  r.v[3] = uint64_t(t3) & _mask, c = uint64_t(t3 >> 51);
  u128 t4 = t[4] + c;
  r.v[4] = uint64_t(t4) & _mask, c = uint64_t(t4 >> 51);
  r.v[0] += c * 19;
  r.v[1] += r.v[0] >> 51;
  r.v[0] &= _mask;
  return r;
}

Fe _mul(const Fe& a, const Fe& b) {
  const uint64_t *x = a.v, *y = b.v;
  const uint64_t y1 = y[1] * 19, y2 = y[2] * 19, y3 = y[3] * 19, y4 = y[4] * 19;
  u128 t[5];
  t[0] = u128(x[0]) * y[0] + u128(x[1]) * y4 + u128(x[2]) * y3 + u128(x[3]) * y2 + u128(x[4]) * y1;
  t[1] =
      u128(x[0]) * y[1] + u128(x[1]) * y[0] + u128(x[2]) * y4 + u128(x[3]) * y3 + u128(x[4]) * y2;
  t[2] =
      u128(x[0]) * y[2] + u128(x[1]) * y[1] + u128(x[2]) * y[0] + u128(x[3]) * y4 + u128(x[4]) * y3;
  t[3] = u128(x[0]) * y[3] + u128(x[1]) * y[2] + u128(x[2]) * y[1] + u128(x[3]) * y[0] +
         u128(x[4]) * y4;
  t[4] = u128(x[0]) * y[4] + u128(x[1]) * y[3] + u128(x[2]) * y[2] + u128(x[3]) * y[1] +
         u128(x[4]) * y[0];
  return _carry(t);
}

Fe _square(const Fe& a) {
  return _mul(a, a);
}

Fe _squareTimes(Fe a, int times) {
  for (int i = 0; i < times; ++i) a = _square(a);
  return a;
}

Fe _mulSmall(const Fe& a, uint64_t small) {
  u128 t[5];
  for (int i = 0; i < 5; ++i) t[i] = u128(a.v[i]) * small;
  return _carry(t);
}

// z^(p-2), a fixed chain of squarings and products.
Fe _invert(const Fe& z) {
  const Fe z2 = _square(z);
  const Fe z9 = _mul(_squareTimes(z2, 2), z);
  const Fe z11 = _mul(z9, z2);
  const Fe z5_0 = _mul(_square(z11), z9);
  const Fe z10_0 = _mul(_squareTimes(z5_0, 5), z5_0);
  const Fe z20_0 = _mul(_squareTimes(z10_0, 10), z10_0);
  const Fe z40_0 = _mul(_squareTimes(z20_0, 20), z20_0);
  const Fe z50_0 = _mul(_squareTimes(z40_0, 10), z10_0);
  const Fe z100_0 = _mul(_squareTimes(z50_0, 50), z50_0);
  const Fe z200_0 = _mul(_squareTimes(z100_0, 100), z100_0);
  const Fe z250_0 = _mul(_squareTimes(z200_0, 50), z50_0);
  return _mul(_squareTimes(z250_0, 5), z11);
}

// Swaps a and b when swap is 1, by masking rather than branching.
void _conditionalSwap(Fe& a, Fe& b, uint64_t swap) {
  const uint64_t mask = 0 - swap;
  for (int i = 0; i < 5; ++i) {
    const uint64_t t = mask & (a.v[i] ^ b.v[i]);
    a.v[i] ^= t;
    b.v[i] ^= t;
  }
}

void _carryOnce(uint64_t t[5]) {
  for (int i = 0; i < 4; ++i) t[i + 1] += t[i] >> 51, t[i] &= _mask;
  t[0] += 19 * (t[4] >> 51);
  t[4] &= _mask;
}

// The unique representative below p, little endian.
X25519Bytes _toBytes(const Fe& a) {
  uint64_t t[5] = {a.v[0], a.v[1], a.v[2], a.v[3], a.v[4]};
  _carryOnce(t);
  _carryOnce(t);
  // Now below 2^255. Adding 19 and then 2^255 - 19 while dropping bit 255 leaves t mod p.
  t[0] += 19;
  _carryOnce(t);
  t[0] += (uint64_t(1) << 51) - 19;
  for (int i = 1; i < 5; ++i) t[i] += (uint64_t(1) << 51) - 1;
  for (int i = 0; i < 4; ++i) t[i + 1] += t[i] >> 51, t[i] &= _mask;
  t[4] &= _mask;

  X25519Bytes out{};
  int bit = 0;
  for (int limb = 0; limb < 5; ++limb) {
    for (int k = 0; k < 51; ++k, ++bit) {
      out[bit / 8] |= static_cast<uint8_t>(((t[limb] >> k) & 1) << (bit % 8));
    }
  }
  return out;
}

}  // namespace

X25519Bytes x25519(const X25519Bytes& scalar, const X25519Bytes& u) {
  X25519Bytes k = scalar;
  k[0] &= 248;
  k[31] &= 127;
  k[31] |= 64;

  const Fe x1 = _fromBytes(u);
  Fe x2{{1, 0, 0, 0, 0}}, z2{{0, 0, 0, 0, 0}}, x3 = x1, z3{{1, 0, 0, 0, 0}};
  uint64_t swap = 0;
  for (int t = 254; t >= 0; --t) {
    const uint64_t bit = (k[t >> 3] >> (t & 7)) & 1;
    swap ^= bit;
    _conditionalSwap(x2, x3, swap);
    _conditionalSwap(z2, z3, swap);
    swap = bit;

    const Fe a = _add(x2, z2), aa = _square(a);
    const Fe b = _sub(x2, z2), bb = _square(b);
    const Fe e = _sub(aa, bb);
    const Fe c = _add(x3, z3), d = _sub(x3, z3);
    const Fe da = _mul(d, a), cb = _mul(c, b);
    x3 = _square(_add(da, cb));
    z3 = _mul(x1, _square(_sub(da, cb)));
    x2 = _mul(aa, bb);
    z2 = _mul(e, _add(aa, _mulSmall(e, 121665)));
  }
  _conditionalSwap(x2, x3, swap);
  _conditionalSwap(z2, z3, swap);
  return _toBytes(_mul(x2, _invert(z2)));
}

X25519Bytes x25519Base(const X25519Bytes& scalar) {
  X25519Bytes base{};
  base[0] = 9;
  return x25519(scalar, base);
}

}  // namespace kivo::common
