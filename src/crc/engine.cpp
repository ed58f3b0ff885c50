#include "crc/engine.h"

#include "crc/fast/engine.h"

namespace quillet::crc {
namespace {

// Shifts that give 0 for distances of 64 or more instead of being undefined.
std::uint64_t ShiftLeft(std::uint64_t value, std::uint64_t distance) {
  return distance >= 64 ? 0 : value << distance;
}
std::uint64_t ShiftRight(std::uint64_t value, std::uint64_t distance) {
  return distance >= 64 ? 0 : value >> distance;
}

// 2^size - 1, all ones from 64 bits on.
std::uint64_t WidthMask(std::uint64_t size) {
  return size >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << size) - 1;
}

// A width as a bit count for reflect; every count from 128 on mirrors the
// same way (all register bits come from beyond it), so larger ones clamp.
unsigned Count(std::uint64_t size) {
  return size > 128 ? 128u : static_cast<unsigned>(size);
}

}  // namespace

std::uint64_t reflect(std::uint64_t in, unsigned count) {
  std::uint64_t out = in;
  // Destination bits count-1-idx at or above 64 do not exist, so the loop
  // starts where the destination falls inside the register.
  for (unsigned idx = count > 64 ? count - 64 : 0; idx < count; ++idx) {
    const std::uint64_t dest = std::uint64_t{1} << (count - 1 - idx);
    if (ShiftRight(in, idx) & 1) {
      out |= dest;
    } else {
      out &= ~dest;
    }
  }
  return out;
}

std::uint64_t CalculateCRC(const CRCAlgorithm& alg, std::span<const std::uint8_t> data) {
  const std::uint64_t top = ShiftLeft(1, alg.Size - 1);  // Size 0 wraps to a huge distance: 0
  const std::uint64_t mask = 2 * top - 1;
  std::uint64_t r = alg.Initial;
  for (std::uint8_t byte : data) {
    std::uint64_t b = byte;
    if (alg.ReflectIn) b = reflect(b, 8);
    for (std::uint64_t j = 0x80; j != 0; j >>= 1) {
      std::uint64_t bit = r & top;
      r <<= 1;
      if ((b & j) != 0) bit ^= top;
      if (bit != 0) r ^= alg.Poly;
    }
  }
  if (alg.ReflectOut) r = reflect(r, Count(alg.Size));
  r ^= alg.XorOut;
  return r & mask;
}

Table Table::NewTable(const CRCAlgorithm& alg) {
  Table table;
  table.algorithm_ = alg;
  table.mask_ = WidthMask(alg.Size);
  table.initValue_ = alg.ReflectIn ? reflect(alg.Initial, Count(alg.Size)) : alg.Initial;

  CRCAlgorithm params = alg;
  params.Initial = 0;
  params.ReflectOut = alg.ReflectIn;
  params.XorOut = 0;
  for (unsigned i = 0; i < table.crctable_.size(); ++i) {
    const std::uint8_t byte = static_cast<std::uint8_t>(i);
    table.crctable_[i] = CalculateCRC(params, std::span<const std::uint8_t>(&byte, 1));
  }
  table.fast_ = FastEngine::ForRow(alg);
  return table;
}

std::uint64_t Table::UpdateCrc(std::uint64_t curValue, std::span<const std::uint8_t> p) const {
  if (fast_ == nullptr || p.empty()) return UpdateCrcBytewise(curValue, p);
  return fast_->Update(curValue, p);
}

std::uint64_t Table::UpdateCrcBytewise(std::uint64_t curValue,
                                       std::span<const std::uint8_t> p) const {
  // Bits above the width may pile up on the unreflected paths; CRC() masks them.
  if (algorithm_.ReflectIn) {
    for (std::uint8_t v : p) {
      curValue = (curValue >> 8) ^ crctable_[(curValue ^ v) & 0xFF];
    }
  } else if (algorithm_.Size >= 8) {
    const std::uint64_t down = algorithm_.Size - 8;
    for (std::uint8_t v : p) {
      curValue = (curValue << 8) ^ crctable_[(ShiftRight(curValue, down) ^ v) & 0xFF];
    }
  } else {
    const std::uint64_t up = 8 - algorithm_.Size;
    for (std::uint8_t v : p) {
      curValue = (curValue << 8) ^ crctable_[((curValue << up) ^ v) & 0xFF];
    }
  }
  return curValue;
}

std::uint64_t Table::CRC(std::uint64_t curValue) const {
  std::uint64_t r = curValue;
  if (algorithm_.ReflectOut != algorithm_.ReflectIn) r = reflect(curValue, Count(algorithm_.Size));
  return (r ^ algorithm_.XorOut) & mask_;
}

namespace {

// A linear map of 64-bit registers over GF(2): column j is the image of bit j.
using Matrix = std::array<std::uint64_t, 64>;

std::uint64_t Apply(const Matrix& m, std::uint64_t v) {
  std::uint64_t out = 0;
  for (unsigned j = 0; v != 0; ++j, v >>= 1) {
    if (v & 1) out ^= m[j];
  }
  return out;
}

// m applied twice.
Matrix Square(const Matrix& m) {
  Matrix out;
  for (unsigned j = 0; j < 64; ++j) out[j] = Apply(m, m[j]);
  return out;
}

}  // namespace

std::uint64_t Table::Shift(std::uint64_t curValue, std::uint64_t count) const {
  // The map of one zero byte, taken from the byte-wise loop itself so that
  // it holds for every register form; then its powers by squaring.
  static constexpr std::uint8_t kZero = 0;
  Matrix power;
  for (unsigned j = 0; j < 64; ++j) {
    power[j] = UpdateCrcBytewise(std::uint64_t{1} << j, std::span(&kZero, 1));
  }
  while (count != 0) {
    if (count & 1) curValue = Apply(power, curValue);
    count >>= 1;
    if (count != 0) power = Square(power);
  }
  return curValue;
}

Hash::Hash(const Table& table) : table_(&table) {
  Reset();
}

Hash Hash::NewHashWithTable(const Table& table) {
  return Hash(table);
}

}  // namespace quillet::crc
