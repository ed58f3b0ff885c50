#pragma once

// The table-driven CRC engine: one 64-bit code path for every width.

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "crc/crc_algorithm.h"

namespace quillet::crc {

class FastEngine;

// `in` with bits 0 … count-1 mirrored; bits at and above `count` kept.
std::uint64_t reflect(std::uint64_t in, unsigned count);

// The CRC of `data` under `alg`, computed bit by bit (the reference).
std::uint64_t CalculateCRC(const CRCAlgorithm& alg, std::span<const std::uint8_t> data);

// A row's 256-entry lookup table, with the fast path's tables and constants;
// read-only once built, so one table may serve several threads.
class Table {
 public:
  // Builds the table for `alg` from CalculateCRC.
  static Table NewTable(const CRCAlgorithm& alg);

  // The register's start value in the form UpdateCrc uses.
  std::uint64_t InitCrc() const { return initValue_; }
  // The register after feeding `p` into `curValue`, by the active kernel
  // (crc/fast/kernel.h: the fastest the processor offers). Finishes to
  // exactly the CRC that UpdateCrcBytewise gives, for any split of the data;
  // the bits above the width that the byte-wise loop leaves in unreflected
  // registers come back cleared. Safe to call from several threads at once.
  std::uint64_t UpdateCrc(std::uint64_t curValue, std::span<const std::uint8_t> p) const;
  // The same by one table look-up per byte: the reference for UpdateCrc.
  std::uint64_t UpdateCrcBytewise(std::uint64_t curValue, std::span<const std::uint8_t> p) const;
  // The finished CRC for the register value `curValue`.
  std::uint64_t CRC(std::uint64_t curValue) const;
  // The register after feeding `count` zero bytes into `curValue` (any
  // register UpdateCrc gives), in time that grows with the logarithm of
  // `count`. The register is linear in its start and its data, so the
  // register over A then B is Shift(register over A, |B|) XOR the register
  // over B fed from 0: pieces of a file can be run apart and joined.
  std::uint64_t Shift(std::uint64_t curValue, std::uint64_t count) const;

  const CRCAlgorithm& algorithm() const { return algorithm_; }

 private:
  CRCAlgorithm algorithm_;
  std::array<std::uint64_t, 256> crctable_{};
  std::uint64_t mask_ = 0;
  std::uint64_t initValue_ = 0;
  std::shared_ptr<const FastEngine> fast_;  // null for widths it does not serve
};

// The running state of one CRC computation over a table it does not own.
class Hash {
 public:
  // A new computation on `table`, already reset.
  static Hash NewHashWithTable(const Table& table);

  void Reset() { curValue_ = table_->InitCrc(); }
  void Update(std::span<const std::uint8_t> p) { curValue_ = table_->UpdateCrc(curValue_, p); }
  // The CRC so far; further Updates continue the same computation.
  std::uint64_t CRC() const { return table_->CRC(curValue_); }

 private:
  explicit Hash(const Table& table);
  const Table* table_;
  std::uint64_t curValue_ = 0;
};

}  // namespace quillet::crc
