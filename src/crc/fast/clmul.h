#pragma once

// Helpers shared by the carry-less multiplication kernels (x86 only). Each is
// compiled for PCLMULQDQ and SSE4.1 through a function attribute, so the rest
// of the program keeps its generic target; the wider kernels inline them.
//
// A 128-bit lane holds 16 bytes of data as a polynomial. For reflected rows
// the bytes load as they are (the first byte's low bit is the highest-order
// coefficient, so the low half holds the high-order part); for the other rows
// the bytes are reversed so that the lane is in natural bit order (high half =
// high-order part).

#include <immintrin.h>

#include <cstdint>

#include "crc/fast/fold.h"

#define QUILLET_CRC_CLMUL_TARGET __attribute__((target("pclmul,sse4.1"), always_inline))

namespace quillet::crc::fast::clmul {

// Reverses the 16 bytes of a lane.
QUILLET_CRC_CLMUL_TARGET inline __m128i ByteReverseMask() {
  return _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

QUILLET_CRC_CLMUL_TARGET inline __m128i Constants(const LaneConstants& k) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(k));
}

// 16 bytes at p as a lane.
template <bool Reflected>
QUILLET_CRC_CLMUL_TARGET inline __m128i Load(const std::uint8_t* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if constexpr (Reflected) {
    return v;
  } else {
    return _mm_shuffle_epi8(v, ByteReverseMask());
  }
}

// The state placed over the first eight bytes of a lane (their high-order
// end), ready to be XORed into it.
template <bool Reflected>
QUILLET_CRC_CLMUL_TARGET inline __m128i StateLane(std::uint64_t state) {
  if constexpr (Reflected) {
    return _mm_cvtsi64_si128(static_cast<long long>(state));
  } else {
    return _mm_set_epi64x(static_cast<long long>(state), 0);
  }
}

// `a` moved forward by the distance `k` was made for, XORed with `b`.
QUILLET_CRC_CLMUL_TARGET inline __m128i Fold(__m128i a, __m128i k, __m128i b) {
  const __m128i lo = _mm_clmulepi64_si128(a, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(a, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), b);
}

inline std::uint64_t Low(__m128i v) { return static_cast<std::uint64_t>(_mm_cvtsi128_si64(v)); }

QUILLET_CRC_CLMUL_TARGET inline std::uint64_t High(__m128i v) {
  return static_cast<std::uint64_t>(_mm_extract_epi64(v, 1));
}

// The state after the last lane `a`: (a * x^64) mod P, by folding its
// high-order half into the low-order half and then a Barrett reduction of the
// 128-bit remainder T = T1 * x^64 + T0: q = T1 + floor(T1 * mu / x^64) and
// the result is T0 + the low 64 bits of q * poly.
template <bool Reflected>
QUILLET_CRC_CLMUL_TARGET inline std::uint64_t Reduce(__m128i a, const FoldTables& t) {
  const __m128i reduce = _mm_cvtsi64_si128(static_cast<long long>(t.reduce));
  const __m128i k = _mm_set_epi64x(static_cast<long long>(t.poly), static_cast<long long>(t.mu));
  if constexpr (Reflected) {
    // Bit-reversed operands: a product comes out one place up, so the parts
    // taken from it are shifted back by one.
    const __m128i r = _mm_xor_si128(_mm_clmulepi64_si128(a, reduce, 0x00), _mm_srli_si128(a, 8));
    const std::uint64_t t1 = Low(r);
    const std::uint64_t t0 = High(r);
    const std::uint64_t q = t1 ^ (Low(_mm_clmulepi64_si128(r, k, 0x00)) << 1);
    const __m128i qp = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(q)), k, 0x10);
    return t0 ^ ((Low(qp) >> 63) | (High(qp) << 1));
  } else {
    const __m128i r = _mm_xor_si128(_mm_clmulepi64_si128(a, reduce, 0x01), _mm_slli_si128(a, 8));
    const std::uint64_t t1 = High(r);
    const std::uint64_t t0 = Low(r);
    const __m128i t1v = _mm_cvtsi64_si128(static_cast<long long>(t1));
    const std::uint64_t q = t1 ^ High(_mm_clmulepi64_si128(t1v, k, 0x00));
    const __m128i qp = _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(q)), k, 0x10);
    return t0 ^ Low(qp);
  }
}

// Folds whole lanes from p into `a` while at least 16 bytes remain, then
// reduces and feeds the last bytes through the tables.
template <bool Reflected>
QUILLET_CRC_CLMUL_TARGET inline std::uint64_t Finish(__m128i a, const FoldTables& t,
                                                     const std::uint8_t* p, std::size_t n) {
  const __m128i k16 = Constants(t.fold16);
  for (; n >= 16; p += 16, n -= 16) a = Fold(a, k16, Load<Reflected>(p));
  return SliceUpdate(t, Reduce<Reflected>(a, t), p, n);
}

}  // namespace quillet::crc::fast::clmul
