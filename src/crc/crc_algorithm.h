#pragma once

// One CRC parameter set, as the catalogue lists them.

#include <cstdint>
#include <string>

namespace quillet::crc {

// A CRC's published parameters: its name, width in bits, polynomial, start
// value, whether input bytes and the result are reflected, and the value
// the result is XORed with.
struct CRCAlgorithm {
  std::string Name;
  std::uint64_t Size = 0;
  std::uint64_t Poly = 0;
  std::uint64_t Initial = 0;
  bool ReflectIn = false;
  bool ReflectOut = false;
  std::uint64_t XorOut = 0;
};

}  // namespace quillet::crc
