// Slicing tables and carry-less multiplication constants for one row.

#include "crc/fast/fold.h"

namespace quillet::crc::fast {
namespace {

// Bit i moves to bit 63 - i.
std::uint64_t Reverse64(std::uint64_t v) {
  v = ((v >> 1) & 0x5555555555555555) | ((v & 0x5555555555555555) << 1);
  v = ((v >> 2) & 0x3333333333333333) | ((v & 0x3333333333333333) << 2);
  v = ((v >> 4) & 0x0F0F0F0F0F0F0F0F) | ((v & 0x0F0F0F0F0F0F0F0F) << 4);
  v = ((v >> 8) & 0x00FF00FF00FF00FF) | ((v & 0x00FF00FF00FF00FF) << 8);
  v = ((v >> 16) & 0x0000FFFF0000FFFF) | ((v & 0x0000FFFF0000FFFF) << 16);
  return (v >> 32) | (v << 32);
}

// Polynomials below are in natural bit order (bit i is the coefficient of
// x^i); P = x^64 + p.

// x^k mod P.
std::uint64_t XPowMod(unsigned k, std::uint64_t p) {
  std::uint64_t r = 1;
  for (unsigned i = 0; i < k; ++i) r = (r << 1) ^ ((r >> 63) != 0 ? p : 0);
  return r;
}

// The quotient x^128 / P is x^64 + mu; returns mu.
std::uint64_t BarrettMu(std::uint64_t p) {
  // After the quotient's x^64 term the remainder is x^64 * p; `hi` holds its
  // coefficients 64 … 127, the only ones that decide the quotient's bits (the
  // lower ones never carry upwards).
  std::uint64_t hi = p;
  std::uint64_t mu = 0;
  for (int i = 63; i >= 0; --i) {
    if (((hi >> i) & 1) == 0) continue;
    mu |= std::uint64_t{1} << i;  // subtract P * x^i = x^(64+i) + p * x^i
    hi ^= std::uint64_t{1} << i;
    if (i != 0) hi ^= p >> (64 - i);
  }
  return mu;
}

// The constants for moving a 128-bit lane `bytes` further on. A lane's high
// half weighs x^64 more than its low half. Reversed operands multiply into a
// product shifted by one place, hence the power one lower.
void Fold(LaneConstants& out, unsigned bytes, std::uint64_t p, bool reflected) {
  const unsigned bits = 8 * bytes;
  if (reflected) {
    out[0] = Reverse64(XPowMod(bits + 63, p));  // the low half holds the high-order bits
    out[1] = Reverse64(XPowMod(bits - 1, p));
  } else {
    out[0] = XPowMod(bits, p);
    out[1] = XPowMod(bits + 64, p);
  }
}

}  // namespace

void BuildFoldTables(FoldTables& out, unsigned width, std::uint64_t poly, bool reflected) {
  const unsigned shift = 64 - width;
  const std::uint64_t mask = width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
  const std::uint64_t p = (poly & mask) << shift;  // the row's polynomial scaled to 64 bits
  out.reflected = reflected;

  // One byte into a zero state, then one zero byte at a time.
  const std::uint64_t rp = Reverse64(p);
  for (unsigned b = 0; b < 256; ++b) {
    std::uint64_t r = reflected ? b : std::uint64_t{b} << 56;
    for (int bit = 0; bit < 8; ++bit) {
      if (reflected) {
        r = (r >> 1) ^ ((r & 1) != 0 ? rp : 0);
      } else {
        r = (r << 1) ^ ((r >> 63) != 0 ? p : 0);
      }
    }
    out.slice[0][b] = r;
  }
  for (int k = 1; k < 16; ++k) {
    for (unsigned b = 0; b < 256; ++b) {
      const std::uint64_t prev = out.slice[k - 1][b];
      out.slice[k][b] = reflected ? (prev >> 8) ^ out.slice[0][prev & 0xFF]
                                  : (prev << 8) ^ out.slice[0][prev >> 56];
    }
  }

  Fold(out.fold16, 16, p, reflected);
  Fold(out.fold32, 32, p, reflected);
  Fold(out.fold64, 64, p, reflected);
  Fold(out.fold128, 128, p, reflected);
  Fold(out.fold256, 256, p, reflected);
  out.stretch = XPowMod(8 * FoldTables::kStretchBytes, p);
  if (reflected) out.stretch = Reverse64(out.stretch);
  const std::uint64_t mu = BarrettMu(p);
  if (reflected) {
    out.reduce = Reverse64(XPowMod(127, p));
    out.mu = Reverse64(mu);
    out.poly = rp;
  } else {
    out.reduce = XPowMod(128, p);
    out.mu = mu;
    out.poly = p;
  }
}

}  // namespace quillet::crc::fast
