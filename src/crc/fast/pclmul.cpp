// The 128-bit carry-less multiplication kernel: eight lanes folded 128 bytes
// at a time.

#include "crc/fast/fold.h"

#if defined(__x86_64__)
#include "crc/fast/clmul.h"

namespace quillet::crc::fast {
namespace {

using namespace clmul;

// Below this many bytes the tables are faster than setting up the lanes.
constexpr std::size_t kMinBytes = 64;

template <bool Reflected>
__attribute__((target("pclmul,sse4.1"))) std::uint64_t Run(const FoldTables& t,
                                                             std::uint64_t state,
                                                             const std::uint8_t* p,
                                                             std::size_t n) {
  // Inputs under 64 bytes never reach the lanes. Longer ones either fill eight lanes (256 bytes
  // and up) or use a single lane, then Finish takes what is left.
  if (n < kMinBytes) return SliceUpdate(t, state, p, n);
  __m128i a;
  if (n >= 256) {
    // Feeding data into a state gives the same CRC as feeding state XOR data into a zero state, so
    // the state joins the first 16 bytes only.
    __m128i x0 = _mm_xor_si128(Load<Reflected>(p), StateLane<Reflected>(state));
    __m128i x1 = Load<Reflected>(p + 16), x2 = Load<Reflected>(p + 32);
    __m128i x3 = Load<Reflected>(p + 48), x4 = Load<Reflected>(p + 64);
    __m128i x5 = Load<Reflected>(p + 80), x6 = Load<Reflected>(p + 96);
    __m128i x7 = Load<Reflected>(p + 112);
    p += 128;
    n -= 128;
    const __m128i k128 = Constants(t.fold128);
    // With n at least 256 on entry, n is at least 128 here, so the loop runs at least once. For n
    // = 300: 128 loaded, one pass takes 128, and Finish gets 44 bytes.
    for (; n >= 128; p += 128, n -= 128) {
      x0 = Fold(x0, k128, Load<Reflected>(p));
      x1 = Fold(x1, k128, Load<Reflected>(p + 16));
      x2 = Fold(x2, k128, Load<Reflected>(p + 32));
      x3 = Fold(x3, k128, Load<Reflected>(p + 48));
      x4 = Fold(x4, k128, Load<Reflected>(p + 64));
      x5 = Fold(x5, k128, Load<Reflected>(p + 80));
      x6 = Fold(x6, k128, Load<Reflected>(p + 96));
      x7 = Fold(x7, k128, Load<Reflected>(p + 112));
    }
    // Lanes 16 bytes apart collapse into the last one.
    const __m128i k16 = Constants(t.fold16);
    // Each Fold carries the running lane 16 bytes on onto the next lane, oldest first, ending at
    // x7's position.
    a = Fold(x0, k16, x1);
    a = Fold(a, k16, x2);
    a = Fold(a, k16, x3);
    a = Fold(a, k16, x4);
    a = Fold(a, k16, x5);
    a = Fold(a, k16, x6);
    a = Fold(a, k16, x7);
  } else {
    // From 64 to 255 bytes, one lane starts here; for n = 100, Finish receives the other 84 bytes.
    a = _mm_xor_si128(Load<Reflected>(p), StateLane<Reflected>(state));
    p += 16;
    n -= 16;
  }
  return Finish<Reflected>(a, t, p, n);
}

}  // namespace

std::uint64_t PclmulUpdate(const FoldTables& t, std::uint64_t state, const std::uint8_t* p,
                           std::size_t n) {
  // The bit order is chosen once per call here, so each template instance runs without per-block
  // branching.
  return t.reflected ? Run<true>(t, state, p, n) : Run<false>(t, state, p, n);
}

}  // namespace quillet::crc::fast

#else  // no carry-less multiplication on this architecture: never selected

namespace quillet::crc::fast {
std::uint64_t PclmulUpdate(const FoldTables& t, std::uint64_t state, const std::uint8_t* p,
                           std::size_t n) {
  // Gives the portable kernel's result, so a call here still returns the correct state.
  return SliceUpdate(t, state, p, n);
}
}  // namespace quillet::crc::fast

#endif
