/*
 * FastEngine builds a row's fold tables once, in its constructor, and afterwards only reads them.
 * Update moves the caller's register into the 64-bit state by `shift_`. It runs whichever kernel
 * ActiveKernel names at that call, then shifts the result back down. ForRow checks the width
 * before construction, so `64 - Size` can't wrap.
 */
#include "crc/fast/engine.h"

#include "crc/fast/fold.h"
#include "crc/fast/kernel.h"

namespace quillet::crc {

std::shared_ptr<const FastEngine> FastEngine::ForRow(const CRCAlgorithm& alg) {
  if (alg.Size < 1 || alg.Size > 64) return nullptr;
  return std::make_shared<const FastEngine>(alg);
}

FastEngine::FastEngine(const CRCAlgorithm& alg)
    : tables_(std::make_unique<fast::FoldTables>()),
      shift_(alg.ReflectIn ? 0 : static_cast<unsigned>(64 - alg.Size)) {
  fast::BuildFoldTables(*tables_, static_cast<unsigned>(alg.Size), alg.Poly, alg.ReflectIn);
}

FastEngine::~FastEngine() = default;

std::uint64_t FastEngine::Update(std::uint64_t curValue, std::span<const std::uint8_t> p) const {
  // Unreflected registers move up to the top of the state; the shift drops
  // whatever lay above the width.
  const std::uint64_t state = curValue << shift_;
  std::uint64_t out = 0;
  switch (ActiveKernel()) {
    case Kernel::Avx512Vpclmul:
      out = fast::Avx512VpclmulUpdate(*tables_, state, p.data(), p.size());
      break;
    case Kernel::Avx2Vpclmul:
      out = fast::Avx2VpclmulUpdate(*tables_, state, p.data(), p.size());
      break;
    case Kernel::Pclmul:
      out = fast::PclmulUpdate(*tables_, state, p.data(), p.size());
      break;
    case Kernel::Portable:
      out = fast::SliceUpdate(*tables_, state, p.data(), p.size());
      break;
  }
  // For an unreflected 16-bit row, `shift_` is 48: the register occupies bits 48 to 63, so `>> 48`
  // returns just those 16 bits. Reflected rows use shift 0 and pass through unchanged.
  return out >> shift_;
}

}  // namespace quillet::crc
