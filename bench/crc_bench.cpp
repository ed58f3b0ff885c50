// The CRC engine's speed in memory: every catalogue row under every kernel
// this processor has, the SAS register, and the byte-wise reference, each
// over one 64 MiB buffer. Rates are bytes per CPU second of the benchmark
// thread, which stays meaningful when other work shares the machine.
//
//   build/bench/bench/crc_bench [--benchmark_filter=REGEX] ...

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "crc/catalogue.h"
#include "crc/engine.h"
#include "crc/fast/kernel.h"
#include "crc/fast/sas.h"
#include "crc/sas.h"

namespace {

using namespace quillet::crc;

constexpr std::size_t kBufferBytes = std::size_t{64} << 20;

// Random bytes, written once before any timing so that no page faults land
// in a measurement.
std::span<const std::uint8_t> Buffer() {
  static const std::vector<std::uint8_t> buffer = [] {
    std::vector<std::uint8_t> b(kBufferBytes);
    std::mt19937_64 rng(42);
    for (std::size_t i = 0; i < b.size(); i += 8) {
      const std::uint64_t v = rng();
      for (std::size_t j = 0; j < 8; ++j) b[i + j] = static_cast<std::uint8_t>(v >> (8 * j));
    }
    return b;
  }();
  return buffer;
}

void Report(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kBufferBytes));
}

// One file's worth of work: a fresh Hash, the buffer, the finished CRC.
void RowBench(benchmark::State& state, const quillet::CRCAlgorithm& row, Kernel kernel) {
  ForceKernelForTesting(kernel);
  const Table table = Table::NewTable(row);
  const auto data = Buffer();
  for (auto _ : state) {
    Hash hash = Hash::NewHashWithTable(table);
    hash.Update(data);
    benchmark::DoNotOptimize(hash.CRC());
  }
  Report(state);
}

// The same over the buffer's first 1 MiB (one signing read), which stays in
// the processor's caches: the kernel's own speed, without main memory's limit.
constexpr std::size_t kCachedBytes = std::size_t{1} << 20;

void CachedBench(benchmark::State& state, const quillet::CRCAlgorithm& row,
                 Kernel kernel) {
  ForceKernelForTesting(kernel);
  const Table table = Table::NewTable(row);
  const auto data = Buffer().first(kCachedBytes);
  for (auto _ : state) {
    Hash hash = Hash::NewHashWithTable(table);
    hash.Update(data);
    benchmark::DoNotOptimize(hash.CRC());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kCachedBytes));
}

// The SAS branch's register over the buffer.
void SasBench(benchmark::State& state, Kernel kernel) {
  ForceKernelForTesting(kernel);
  const auto data = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(AdvanceSasRegister(data, 0x11FF));
  Report(state);
}

// The references the fast paths replace.
void NibbleBench(benchmark::State& state) {
  const auto data = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(CREATE_CRC16(data, 0x11FF, false));
  Report(state);
}

void BytewiseBench(benchmark::State& state, const quillet::CRCAlgorithm& row) {
  const Table table = Table::NewTable(row);
  const auto data = Buffer();
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.CRC(table.UpdateCrcBytewise(table.InitCrc(), data)));
  }
  Report(state);
}

void Register() {
  auto configure = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->MinTime(0.3);
  };
  for (Kernel kernel : AvailableKernels()) {
    const std::string prefix = "crc/" + std::string(KernelName(kernel)) + "/";
    for (const auto& row : crcValues()) {
      configure(benchmark::RegisterBenchmark((prefix + row.Name).c_str(), RowBench, row, kernel));
    }
    configure(benchmark::RegisterBenchmark(("sas/" + std::string(KernelName(kernel))).c_str(),
                                           SasBench, kernel));
    for (const char* name : {"CRC-32", "CRC-16/XMODEM", "CRC64_WE"}) {
      const std::string label = "cached/" + std::string(KernelName(kernel)) + "/" + name;
      configure(benchmark::RegisterBenchmark(label.c_str(), CachedBench, *findAlgorithm(name),
                                             kernel));
    }
  }
  configure(benchmark::RegisterBenchmark("reference/CREATE_CRC16", NibbleBench));
  for (const char* name : {"CRC-32", "CRC-16/XMODEM", "CRC64_XZ"}) {
    configure(benchmark::RegisterBenchmark((std::string("reference/bytewise/") + name).c_str(),
                                           BytewiseBench, *findAlgorithm(name)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Buffer();
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
