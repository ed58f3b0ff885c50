// The digests' speed in memory through the hash layer: each of the twelve
// over one 64 MiB buffer, plain and as an HMAC. Rates are bytes per CPU
// second of the benchmark thread.
//
//   build/bench/bench/hash_bench [--benchmark_filter=REGEX] ...

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "hash/digest.h"

namespace {

constexpr std::size_t kBufferBytes = std::size_t{64} << 20;

const std::string& Buffer() {
  // A function-local static, so the 64 MiB fill runs once, on the first call; seed 42 gives the
  // same bytes on every run.
  static const std::string buffer = [] {
    std::string b(kBufferBytes, '\0');
    std::mt19937_64 rng(42);
    // Each byte keeps only the low 8 bits of a fresh 64-bit draw.
    for (char& c : b) c = static_cast<char>(rng());
    return b;
  }();
  return buffer;
}

void DigestBench(benchmark::State& state, std::string name, std::string secret) {
  const std::string& data = Buffer();
  for (auto _ : state) {
    quillet::family::FileSignature sig = quillet::hash::CalcHashBytes(name, secret, data);
    // A set error flag stops this benchmark with a message instead of timing work that failed.
    if (sig.error) {
      state.SkipWithError("unknown digest");
      break;
    }
    benchmark::DoNotOptimize(sig.text);
  }
  // The rate counts the whole buffer per iteration, so 10 iterations report 640 MiB.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(kBufferBytes));
}

void Register() {
  for (const char* name : {"MD5", "SHA1", "SHA224", "SHA256", "SHA384", "SHA512", "SHA512-224",
                           "SHA512-256", "SHA3-224", "SHA3-256", "SHA3-384", "SHA3-512"}) {
    for (const char* secret : {"", "secret"}) {
      // `*secret` is zero only for "", so each name gets a "digest/" run and an "hmac/" run: 24
      // benchmarks in all.
      const std::string label = std::string(*secret ? "hmac/" : "digest/") + name;
      benchmark::RegisterBenchmark(label.c_str(), DigestBench, std::string(name),
                                   std::string(secret))
          ->Unit(benchmark::kMillisecond)
          ->MinTime(0.3);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Fills the buffer before registering and running, so no benchmark's timing includes the fill.
  Buffer();
  Register();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
