// The read loop with and without counting the bytes read for the progress
// line: 256 MiB from memory in 1 MiB reads, consumed by a running sum. The
// two rates should be the same within noise; counting costs one relaxed
// atomic add per read.
//
//   build/bench/bench/stream_bench [--benchmark_filter=REGEX] ...

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "family/file_stream.h"
#include "platform/fs.h"

namespace {

constexpr std::int64_t kFileBytes = std::int64_t{256} << 20;

// One file of kFileBytes bytes, served from a buffer in memory.
class MemoryDisk final : public quillet::platform::FileSystem {
 public:
  MemoryDisk() : data_(quillet::family::kReadChunk, std::byte{7}) {}
  quillet::Result<quillet::platform::FileStatus> Stat(const std::string&) const override {
    return quillet::platform::FileStatus{quillet::platform::FileType::Regular, 0, kFileBytes};
  }
  quillet::platform::Listing List(const std::string&) const override { return {}; }
  quillet::Result<std::unique_ptr<quillet::platform::InputFile>> OpenRead(
      const std::string&) const override {
    return std::unique_ptr<quillet::platform::InputFile>(std::make_unique<File>(data_));
  }

 private:
  class File final : public quillet::platform::InputFile {
   public:
    explicit File(const std::vector<std::byte>& data) : data_(data) {}
    quillet::platform::ReadResult Read(std::span<std::byte> buffer) override {
      const std::size_t n = static_cast<std::size_t>(
          std::min<std::int64_t>({kFileBytes - offset_, static_cast<std::int64_t>(buffer.size()),
                                  static_cast<std::int64_t>(data_.size())}));
      std::memcpy(buffer.data(), data_.data(), n);
      offset_ += static_cast<std::int64_t>(n);
      return {n,
              offset_ == kFileBytes ? quillet::platform::ReadResult::Status::EndOfFile
                                    : quillet::platform::ReadResult::Status::Ok,
              {}};
    }

   private:
    const std::vector<std::byte>& data_;
    std::int64_t offset_ = 0;
  };

  std::vector<std::byte> data_;
};

void StreamBench(benchmark::State& state, bool counted) {
  const MemoryDisk disk;
  std::atomic<std::int64_t> read{0};
  const quillet::family::ReadCountScope scope(counted ? &read : nullptr);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    const auto result = quillet::family::StreamFile(
        disk, "file",
        [&sum](std::span<const std::uint8_t> bytes) {
          for (std::size_t i = 0; i < bytes.size(); i += 64) sum += bytes[i];
        },
        quillet::family::FailureWithData::Failure, quillet::family::Overlap::Never);
    if (!result.ok()) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kFileBytes);
}

BENCHMARK_CAPTURE(StreamBench, uncounted, false)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK_CAPTURE(StreamBench, counted, true)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
