#pragma once

// Which bulk kernel the CRC engine runs: chosen once from what the processor
// offers, and switchable by tests and benchmarks.

#include <string_view>
#include <vector>

namespace quillet::crc {

// The ways the engine can advance a register over bulk data. Every kernel
// gives the same results; they differ only in speed.
enum class Kernel {
  Portable,       // table slicing, 16 bytes at a time, on any processor
  Pclmul,         // 128-bit carry-less multiplication (PCLMULQDQ, SSE4.1)
  Avx2Vpclmul,    // 256-bit carry-less multiplication (AVX2, VPCLMULQDQ)
  Avx512Vpclmul,  // 512-bit carry-less multiplication (AVX-512, VPCLMULQDQ)
};

// A short fixed name for `kernel`, e.g. "avx512-vpclmul".
std::string_view KernelName(Kernel kernel);

// Whether this processor (and its operating system) can run `kernel`.
bool KernelAvailable(Kernel kernel);

// Every kernel this processor can run, slowest first; never empty.
std::vector<Kernel> AvailableKernels();

// The fastest kernel this processor can run.
Kernel BestKernel();

// The kernel the engine uses now: BestKernel() unless a test forced another.
Kernel ActiveKernel();

// For tests and benchmarks only: makes the engine use `kernel` from now on.
// Returns false, changing nothing, when the processor cannot run it.
bool ForceKernelForTesting(Kernel kernel);

}  // namespace quillet::crc
