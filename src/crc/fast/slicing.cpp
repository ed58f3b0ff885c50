// The portable kernel: sixteen table look-ups per sixteen bytes, on three
// independent stretches of the data at once.
//
// One stretch alone waits on its own look-ups (each step needs the state the
// previous one produced); three interleaved keep the processor busy. The
// three states are then joined: a state carried past n more bytes is the
// state times x^(8n) modulo the polynomial, plus the CRC of those bytes from
// a zero state.

#include <bit>
#include <cstring>

#include "crc/fast/fold.h"

namespace quillet::crc::fast {
namespace {

std::uint64_t LoadLittle(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

std::uint64_t LoadBig(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// The state after the 16 bytes at p. Reflected rows: the first byte of a word
// sits in its low bits and meets the state's low bits; other rows: the high
// bits.
template <bool Reflected>
inline std::uint64_t Step16(const FoldTables& t, std::uint64_t s, const std::uint8_t* p) {
  const auto& T = t.slice;
  if constexpr (Reflected) {
    const std::uint64_t a = LoadLittle(p) ^ s;
    const std::uint64_t b = LoadLittle(p + 8);
    return T[15][a & 0xFF] ^ T[14][(a >> 8) & 0xFF] ^ T[13][(a >> 16) & 0xFF] ^
           T[12][(a >> 24) & 0xFF] ^ T[11][(a >> 32) & 0xFF] ^ T[10][(a >> 40) & 0xFF] ^
           T[9][(a >> 48) & 0xFF] ^ T[8][a >> 56] ^ T[7][b & 0xFF] ^ T[6][(b >> 8) & 0xFF] ^
           T[5][(b >> 16) & 0xFF] ^ T[4][(b >> 24) & 0xFF] ^ T[3][(b >> 32) & 0xFF] ^
           T[2][(b >> 40) & 0xFF] ^ T[1][(b >> 48) & 0xFF] ^ T[0][b >> 56];
  } else {
    const std::uint64_t a = LoadBig(p) ^ s;
    const std::uint64_t b = LoadBig(p + 8);
    return T[15][a >> 56] ^ T[14][(a >> 48) & 0xFF] ^ T[13][(a >> 40) & 0xFF] ^
           T[12][(a >> 32) & 0xFF] ^ T[11][(a >> 24) & 0xFF] ^ T[10][(a >> 16) & 0xFF] ^
           T[9][(a >> 8) & 0xFF] ^ T[8][a & 0xFF] ^ T[7][b >> 56] ^ T[6][(b >> 48) & 0xFF] ^
           T[5][(b >> 40) & 0xFF] ^ T[4][(b >> 32) & 0xFF] ^ T[3][(b >> 24) & 0xFF] ^
           T[2][(b >> 16) & 0xFF] ^ T[1][(b >> 8) & 0xFF] ^ T[0][b & 0xFF];
  }
}

// s times k modulo the polynomial, both in the state's bit order.
template <bool Reflected>
std::uint64_t MulMod(const FoldTables& t, std::uint64_t s, std::uint64_t k) {
  std::uint64_t r = 0;
  for (int i = 0; i < 64; ++i) {
    // r times x, then plus s where k has its next lower power of x.
    if constexpr (Reflected) {
      r = (r >> 1) ^ (t.poly & (0 - (r & 1)));
      r ^= s & (0 - ((k >> i) & 1));
    } else {
      r = (r << 1) ^ (t.poly & (0 - (r >> 63)));
      r ^= s & (0 - ((k >> (63 - i)) & 1));
    }
  }
  return r;
}

template <bool Reflected>
std::uint64_t Slice(const FoldTables& t, std::uint64_t s, const std::uint8_t* p, std::size_t n) {
  constexpr std::size_t kStretch = FoldTables::kStretchBytes;
  for (; n >= 3 * kStretch; p += 3 * kStretch, n -= 3 * kStretch) {
    std::uint64_t s1 = 0;
    std::uint64_t s2 = 0;
    for (std::size_t i = 0; i < kStretch; i += 16) {
      s = Step16<Reflected>(t, s, p + i);
      s1 = Step16<Reflected>(t, s1, p + kStretch + i);
      s2 = Step16<Reflected>(t, s2, p + 2 * kStretch + i);
    }
    s = MulMod<Reflected>(t, s, t.stretch) ^ s1;
    s = MulMod<Reflected>(t, s, t.stretch) ^ s2;
  }
  for (; n >= 16; p += 16, n -= 16) s = Step16<Reflected>(t, s, p);
  const auto& T0 = t.slice[0];
  for (; n > 0; ++p, --n) {
    if constexpr (Reflected) {
      s = (s >> 8) ^ T0[(s ^ *p) & 0xFF];
    } else {
      s = (s << 8) ^ T0[(s >> 56) ^ *p];
    }
  }
  return s;
}

}  // namespace

std::uint64_t SliceUpdate(const FoldTables& t, std::uint64_t state, const std::uint8_t* p,
                          std::size_t n) {
  return t.reflected ? Slice<true>(t, state, p, n) : Slice<false>(t, state, p, n);
}

}  // namespace quillet::crc::fast
