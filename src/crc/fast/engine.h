#pragma once

// The fast path of the CRC engine: advances a row's register over bulk data
// with the active kernel, giving the byte-wise table engine's results.

#include <cstdint>
#include <memory>
#include <span>

#include "crc/crc_algorithm.h"

namespace quillet::crc {

namespace fast {
struct FoldTables;
}

// One row's kernel tables and constants; immutable once built, so one engine
// may serve any number of threads.
class FastEngine {
 public:
  // The engine for `alg`, or nullptr for a width outside 1 … 64.
  static std::shared_ptr<const FastEngine> ForRow(const CRCAlgorithm& alg);

  // The register after feeding `p` into `curValue`; it finishes to the same
  // CRC as the byte-wise engine's register. Reflected registers come out
  // exactly as the byte-wise loop leaves them (that loop is a 64-bit
  // reflected CRC, so bits above the width shift down the same way); the
  // others come out without the bits above the width, which their loop lets
  // pile up and which never reach the finished CRC.
  std::uint64_t Update(std::uint64_t curValue, std::span<const std::uint8_t> p) const;

  explicit FastEngine(const CRCAlgorithm& alg);
  ~FastEngine();
  FastEngine(const FastEngine&) = delete;
  FastEngine& operator=(const FastEngine&) = delete;

 private:
  std::unique_ptr<fast::FoldTables> tables_;
  unsigned shift_;  // where the register sits in the 64-bit state
};

}  // namespace quillet::crc
