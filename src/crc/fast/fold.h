#pragma once

// The state, tables and constants the bulk CRC kernels share.
//
// Every row of width w (1 … 64) is run as a 64-bit CRC whose polynomial is
// the row's, times x^(64-w). Reflected rows keep their register as it is (in
// the bit-reversed order, the scaled register is the row's own register in the
// low w bits); the others keep it shifted up by 64 - w. That 64-bit value is
// the "state" below.

#include <cstddef>
#include <cstdint>

namespace quillet::crc::fast {

// Multipliers for one 128-bit lane: [0] for its low 64 bits, [1] for its
// high 64 bits.
using LaneConstants = std::uint64_t[2];

// Everything the kernels need for one row; built once with the Table and
// read-only afterwards.
struct FoldTables {
  bool reflected = false;

  // slice[k][b]: the state that byte b followed by k zero bytes leaves when
  // fed into a zero state.
  alignas(64) std::uint64_t slice[16][256] = {};

  // The portable kernel works on stretches of this many bytes side by side;
  // `stretch` (x^(8 * kStretchBytes) modulo the polynomial, in the state's
  // bit order) carries a state past one stretch.
  static constexpr std::size_t kStretchBytes = 4096;
  std::uint64_t stretch = 0;

  // Carry-less multiplication constants, all computed from the polynomial.
  // foldN moves a 128-bit lane of data N bytes further on (the lane times
  // x^(8N), modulo the polynomial); `reduce` folds the high-order half of the
  // last lane into its low-order half; `mu` (the quotient x^128 / P without
  // its x^64 term) and `poly` (P without its x^64 term) serve the final
  // Barrett reduction. Reflected rows hold them bit-reversed, with one power
  // of x less where a product of two reversed operands gains one.
  alignas(16) LaneConstants fold16 = {};
  alignas(16) LaneConstants fold32 = {};
  alignas(16) LaneConstants fold64 = {};
  alignas(16) LaneConstants fold128 = {};
  alignas(16) LaneConstants fold256 = {};
  std::uint64_t reduce = 0;
  std::uint64_t mu = 0;
  std::uint64_t poly = 0;
};

// Fills `out` for a row of `width` bits (1 … 64) with polynomial `poly`
// (without its top term; bits at and above `width` ignored).
void BuildFoldTables(FoldTables& out, unsigned width, std::uint64_t poly, bool reflected);

// Each kernel returns the state after feeding n bytes at p into `state`;
// all give identical results for every input. The carry-less ones may be
// called only where KernelAvailable says so.
std::uint64_t SliceUpdate(const FoldTables& t, std::uint64_t state, const std::uint8_t* p,
                          std::size_t n);
std::uint64_t PclmulUpdate(const FoldTables& t, std::uint64_t state, const std::uint8_t* p,
                           std::size_t n);
std::uint64_t Avx2VpclmulUpdate(const FoldTables& t, std::uint64_t state, const std::uint8_t* p,
                                std::size_t n);
std::uint64_t Avx512VpclmulUpdate(const FoldTables& t, std::uint64_t state,
                                  const std::uint8_t* p, std::size_t n);

}  // namespace quillet::crc::fast
