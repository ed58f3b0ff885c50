#include "crc/fast/kernel.h"

#include <atomic>
#include <cstdint>

#if defined(__x86_64__)
#include <cpuid.h>
#define QUILLET_CRC_X86 1
#endif

namespace quillet::crc {
namespace {

// What the processor offers, read once with cpuid and xgetbv (the operating
// system must also save the wider registers for the AVX kernels to be usable).
struct CpuFeatures {
  bool pclmul = false;
  bool avx2Vpclmul = false;
  bool avx512Vpclmul = false;
};

#ifdef QUILLET_CRC_X86
std::uint64_t ReadXcr0() {
  std::uint32_t eax = 0;
  std::uint32_t edx = 0;
  __asm__ volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (std::uint64_t{edx} << 32) | eax;
}

CpuFeatures Detect() {
  CpuFeatures f;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return f;
  const bool pclmul = (ecx >> 1) & 1;
  const bool sse41 = (ecx >> 19) & 1;
  const bool osxsave = (ecx >> 27) & 1;
  const bool avx = (ecx >> 28) & 1;
  f.pclmul = pclmul && sse41;
  if (!f.pclmul || !osxsave || !avx) return f;

  const std::uint64_t xcr0 = ReadXcr0();
  const bool ymmState = (xcr0 & 0x6) == 0x6;     // SSE and AVX state
  const bool zmmState = (xcr0 & 0xE6) == 0xE6;  // plus opmask and upper ZMM state
  if (!ymmState) return f;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return f;
  const bool avx2 = (ebx >> 5) & 1;
  const bool avx512f = (ebx >> 16) & 1;
  const bool avx512bw = (ebx >> 30) & 1;
  const bool avx512vl = (ebx >> 31) & 1;
  const bool vpclmul = (ecx >> 10) & 1;
  f.avx2Vpclmul = avx2 && vpclmul;
  f.avx512Vpclmul = f.avx2Vpclmul && zmmState && avx512f && avx512bw && avx512vl;
#if defined(_WIN32) && defined(__GNUC__) && !defined(__clang__) && \
    !defined(QUILLET_UNALIGNED_VECTOR_MOVES)
  // MinGW-w64 g++ keeps the Windows stack aligned to 16 bytes only, yet may
  // spill 32- and 64-byte vectors to it with aligned moves, which fault; the
  // 128-bit kernel is the widest that is safe there, unless the assembler
  // turns those moves into unaligned ones (cmake/toolchain-mingw-w64.cmake).
  f.avx2Vpclmul = false;
  f.avx512Vpclmul = false;
#endif
  return f;
}
#else
CpuFeatures Detect() { return {}; }
#endif

const CpuFeatures& Features() {
  static const CpuFeatures features = Detect();
  return features;
}

std::atomic<Kernel>& Current() {
  static std::atomic<Kernel> current{BestKernel()};
  return current;
}

}  // namespace

std::string_view KernelName(Kernel kernel) {
  switch (kernel) {
    case Kernel::Portable: return "portable";
    case Kernel::Pclmul: return "pclmul";
    case Kernel::Avx2Vpclmul: return "avx2-vpclmul";
    case Kernel::Avx512Vpclmul: return "avx512-vpclmul";
  }
  return "unknown";
}

bool KernelAvailable(Kernel kernel) {
  switch (kernel) {
    case Kernel::Portable: return true;
    case Kernel::Pclmul: return Features().pclmul;
    case Kernel::Avx2Vpclmul: return Features().avx2Vpclmul;
    case Kernel::Avx512Vpclmul: return Features().avx512Vpclmul;
  }
  return false;
}

std::vector<Kernel> AvailableKernels() {
  std::vector<Kernel> kernels;
  for (Kernel k : {Kernel::Portable, Kernel::Pclmul, Kernel::Avx2Vpclmul, Kernel::Avx512Vpclmul}) {
    if (KernelAvailable(k)) kernels.push_back(k);
  }
  return kernels;
}

Kernel BestKernel() { return AvailableKernels().back(); }

Kernel ActiveKernel() { return Current().load(std::memory_order_relaxed); }

bool ForceKernelForTesting(Kernel kernel) {
  if (!KernelAvailable(kernel)) return false;
  Current().store(kernel, std::memory_order_relaxed);
  return true;
}

}  // namespace quillet::crc
