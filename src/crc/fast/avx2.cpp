// The 256-bit carry-less multiplication kernel: eight lanes (four YMM
// registers) folded 128 bytes at a time.

#include "crc/fast/fold.h"

#if defined(__x86_64__)
#include "crc/fast/clmul.h"

#define QUILLET_CRC_AVX2_TARGET __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))

namespace quillet::crc::fast {
namespace {

using namespace clmul;

// Below this many bytes the 128-bit kernel does the work.
constexpr std::size_t kMinBytes = 256;

QUILLET_CRC_AVX2_TARGET inline __m256i Broadcast(const LaneConstants& k) {
  return _mm256_broadcastsi128_si256(Constants(k));
}

// 32 bytes at p as two lanes.
template <bool Reflected>
QUILLET_CRC_AVX2_TARGET inline __m256i Load2(const std::uint8_t* p) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  if constexpr (Reflected) {
    return v;
  } else {
    return _mm256_shuffle_epi8(v, _mm256_broadcastsi128_si256(ByteReverseMask()));
  }
}

// Each lane of `a` moved forward by the distance `k` was made for, XORed
// with `b`.
QUILLET_CRC_AVX2_TARGET inline __m256i Fold2(__m256i a, __m256i k, __m256i b) {
  const __m256i lo = _mm256_clmulepi64_epi128(a, k, 0x00);
  const __m256i hi = _mm256_clmulepi64_epi128(a, k, 0x11);
  return _mm256_xor_si256(_mm256_xor_si256(lo, hi), b);
}

template <bool Reflected>
QUILLET_CRC_AVX2_TARGET std::uint64_t Run(const FoldTables& t, std::uint64_t state,
                                          const std::uint8_t* p, std::size_t n) {
  if (n < kMinBytes) return PclmulUpdate(t, state, p, n);
  const __m256i first =
      _mm256_inserti128_si256(_mm256_setzero_si256(), StateLane<Reflected>(state), 0);
  __m256i x0 = _mm256_xor_si256(Load2<Reflected>(p), first);
  __m256i x1 = Load2<Reflected>(p + 32);
  __m256i x2 = Load2<Reflected>(p + 64);
  __m256i x3 = Load2<Reflected>(p + 96);
  p += 128;
  n -= 128;
  const __m256i k128 = Broadcast(t.fold128);
  for (; n >= 128; p += 128, n -= 128) {
    x0 = Fold2(x0, k128, Load2<Reflected>(p));
    x1 = Fold2(x1, k128, Load2<Reflected>(p + 32));
    x2 = Fold2(x2, k128, Load2<Reflected>(p + 64));
    x3 = Fold2(x3, k128, Load2<Reflected>(p + 96));
  }
  const __m256i k32 = Broadcast(t.fold32);
  __m256i x = Fold2(x0, k32, x1);
  x = Fold2(x, k32, x2);
  x = Fold2(x, k32, x3);
  for (; n >= 32; p += 32, n -= 32) x = Fold2(x, k32, Load2<Reflected>(p));

  // The two lanes, 16 bytes apart, collapse into the last one.
  const __m128i a =
      Fold(_mm256_castsi256_si128(x), Constants(t.fold16), _mm256_extracti128_si256(x, 1));
  return Finish<Reflected>(a, t, p, n);
}

}  // namespace

std::uint64_t Avx2VpclmulUpdate(const FoldTables& t, std::uint64_t state, const std::uint8_t* p,
                                std::size_t n) {
  return t.reflected ? Run<true>(t, state, p, n) : Run<false>(t, state, p, n);
}

}  // namespace quillet::crc::fast

#else  // never selected on other architectures

namespace quillet::crc::fast {
std::uint64_t Avx2VpclmulUpdate(const FoldTables& t, std::uint64_t state, const std::uint8_t* p,
                                std::size_t n) {
  return SliceUpdate(t, state, p, n);
}
}  // namespace quillet::crc::fast

#endif
