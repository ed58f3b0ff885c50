// The 512-bit carry-less multiplication kernel: sixteen lanes (four ZMM
// registers) folded 256 bytes at a time.

#include "crc/fast/fold.h"

#if defined(__x86_64__)
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
// g++ 12's AVX-512 intrinsics start their unused result operands with
// self-initialised "undefined" values, which -Wmaybe-uninitialized reports
// from inside the system header (fixed in g++ 13).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "crc/fast/clmul.h"

#define QUILLET_CRC_AVX512_TARGET \
  __attribute__((target("avx512f,avx512bw,avx512vl,vpclmulqdq,pclmul,sse4.1")))

namespace quillet::crc::fast {
namespace {

using namespace clmul;

// Below this many bytes the 128-bit kernel does the work.
constexpr std::size_t kMinBytes = 512;

QUILLET_CRC_AVX512_TARGET inline __m512i Broadcast(const LaneConstants& k) {
  return _mm512_broadcast_i32x4(Constants(k));
}

// 64 bytes at p as four lanes.
template <bool Reflected>
QUILLET_CRC_AVX512_TARGET inline __m512i Load4(const std::uint8_t* p) {
  const __m512i v = _mm512_loadu_si512(p);
  if constexpr (Reflected) {
    return v;
  } else {
    return _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(ByteReverseMask()));
  }
}

// Each lane of `a` moved forward by the distance `k` was made for, XORed
// with `b` (one three-way XOR).
QUILLET_CRC_AVX512_TARGET inline __m512i Fold4(__m512i a, __m512i k, __m512i b) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(a, k, 0x00),
                                   _mm512_clmulepi64_epi128(a, k, 0x11), b, 0x96);
}

template <bool Reflected>
QUILLET_CRC_AVX512_TARGET std::uint64_t Run(const FoldTables& t, std::uint64_t state,
                                            const std::uint8_t* p, std::size_t n) {
  if (n < kMinBytes) return PclmulUpdate(t, state, p, n);
  // Whole cache lines per load from here on.
  const std::size_t head = (0 - reinterpret_cast<std::uintptr_t>(p)) & 63;
  state = SliceUpdate(t, state, p, head);
  p += head;
  n -= head;

  const __m512i first = _mm512_inserti32x4(_mm512_setzero_si512(), StateLane<Reflected>(state), 0);
  __m512i x0 = _mm512_xor_si512(Load4<Reflected>(p), first);
  __m512i x1 = Load4<Reflected>(p + 64);
  __m512i x2 = Load4<Reflected>(p + 128);
  __m512i x3 = Load4<Reflected>(p + 192);
  p += 256;
  n -= 256;
  const __m512i k256 = Broadcast(t.fold256);
  for (; n >= 256; p += 256, n -= 256) {
    x0 = Fold4(x0, k256, Load4<Reflected>(p));
    x1 = Fold4(x1, k256, Load4<Reflected>(p + 64));
    x2 = Fold4(x2, k256, Load4<Reflected>(p + 128));
    x3 = Fold4(x3, k256, Load4<Reflected>(p + 192));
  }
  const __m512i k64 = Broadcast(t.fold64);
  __m512i x = Fold4(x0, k64, x1);
  x = Fold4(x, k64, x2);
  x = Fold4(x, k64, x3);
  for (; n >= 64; p += 64, n -= 64) x = Fold4(x, k64, Load4<Reflected>(p));

  // The four lanes, 16 bytes apart, collapse into the last one.
  const __m128i k16 = Constants(t.fold16);
  __m128i a = Fold(_mm512_castsi512_si128(x), k16, _mm512_extracti32x4_epi32(x, 1));
  a = Fold(a, k16, _mm512_extracti32x4_epi32(x, 2));
  a = Fold(a, k16, _mm512_extracti32x4_epi32(x, 3));
  return Finish<Reflected>(a, t, p, n);
}

}  // namespace

std::uint64_t Avx512VpclmulUpdate(const FoldTables& t, std::uint64_t state,
                                  const std::uint8_t* p, std::size_t n) {
  return t.reflected ? Run<true>(t, state, p, n) : Run<false>(t, state, p, n);
}

}  // namespace quillet::crc::fast

#else  // never selected on other architectures

namespace quillet::crc::fast {
std::uint64_t Avx512VpclmulUpdate(const FoldTables& t, std::uint64_t state,
                                  const std::uint8_t* p, std::size_t n) {
  return SliceUpdate(t, state, p, n);
}
}  // namespace quillet::crc::fast

#endif
