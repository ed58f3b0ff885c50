#include "crc/fast/sas.h"

#include "crc/engine.h"

namespace quillet::crc {

// The register arithmetic of the catalogue's CRC-16/KERMIT row: reflected
// polynomial 0x1021, no start value and no final XOR.
const Table& SasRegisterTable() {
  static const Table table = [] {
    CRCAlgorithm row;
    row.Name = "SAS register";
    row.Size = 16;
    row.Poly = 0x1021;
    row.ReflectIn = true;
    row.ReflectOut = true;
    return Table::NewTable(row);
  }();
  return table;
}

std::uint16_t AdvanceSasRegister(std::span<const std::uint8_t> s, std::uint16_t crc) {
  // A 16-bit start has nothing above the width, so the result stays in 16 bits.
  return static_cast<std::uint16_t>(SasRegisterTable().UpdateCrc(crc, s));
}

}  // namespace quillet::crc
