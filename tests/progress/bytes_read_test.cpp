// The progress line advances within a long file: the bytes read are counted
// as they are read, by the walk's thread and by the signing workers alike,
// and the meter shows them before the file is done.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "family/file_stream.h"
#include "hash/family.h"
#include "platform/fs.h"
#include "progress/meter.h"
#include "sigio/records.h"
#include "support/capturing_output.h"
#include "support/crawled_records.h"
#include "support/environment.h"
#include "treesign/tree_signer.h"

namespace quillet::progress {
namespace {

constexpr std::int64_t kMiB = 1 << 20;

// Files of `size` bytes each that note, at every read, how many bytes the
// walk's listener had been told of so far.
class WatchedDisk final : public platform::FileSystem {
 public:
  WatchedDisk(std::int64_t size, const std::atomic<std::int64_t>& counter)
      : size_(size), counter_(counter) {}

  Result<platform::FileStatus> Stat(const std::string&) const override {
    return platform::FileStatus{platform::FileType::Regular, 0, size_};
  }
  platform::Listing List(const std::string&) const override { return {}; }
  Result<std::unique_ptr<platform::InputFile>> OpenRead(const std::string&) const override {
    return std::unique_ptr<platform::InputFile>(std::make_unique<File>(*this));
  }

  std::vector<std::int64_t> Seen() const {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  class File final : public platform::InputFile {
   public:
    explicit File(const WatchedDisk& disk) : disk_(disk) {}
    platform::ReadResult Read(std::span<std::byte> buffer) override {
      {
        std::lock_guard lock(disk_.mu_);
        disk_.seen_.push_back(disk_.counter_.load());
      }
      const std::int64_t n = std::min<std::int64_t>(disk_.size_ - offset_, buffer.size());
      std::memset(buffer.data(), 'x', static_cast<std::size_t>(n));
      offset_ += n;
      return {static_cast<std::size_t>(n),
              offset_ == disk_.size_ ? platform::ReadResult::Status::EndOfFile
                                     : platform::ReadResult::Status::Ok,
              ""};
    }

   private:
    const WatchedDisk& disk_;
    std::int64_t offset_ = 0;
  };

  std::int64_t size_;
  const std::atomic<std::int64_t>& counter_;
  mutable std::mutex mu_;
  mutable std::vector<std::int64_t> seen_;
};

// A listener that counts bytes read, and the file-done reports it hears.
class Counting final : public runenv::WalkProgress {
 public:
  void WalkStarts(std::int64_t, std::int64_t) override {}
  void FileDone(std::int64_t bytes) override { done.push_back(bytes); }
  void WalkEnds() override {}
  std::atomic<std::int64_t>* BytesReadCounter() override { return &read; }
  std::atomic<std::int64_t> read{0};
  std::vector<std::int64_t> done;
};

TEST(BytesRead, AreCountedWithinEachFileForAnyNumberOfJobs) {
  for (runenv::Jobs jobs : {1u, 3u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    Counting listener;
    const WatchedDisk disk(3 * kMiB + 5, listener.read);
    sigio::SignInfo info = testing::CrawledTree(testing::CrawledDir("root", {"a", "b"}, {}));
    testing::CapturingOutput out;
    runenv::Environment env = testing::TestEnv(out, Verbosity::Quiet, OnListError::Continue, disk);
    env.jobs = jobs;
    env.progress = &listener;
    const auto family = hash::MakeFamily("SHA256", "", sigio::SortOrder::Default, disk);
    ASSERT_EQ(treesign::SignRecord(info, *family, env), std::nullopt);

    EXPECT_EQ(listener.read.load(), 2 * (3 * kMiB + 5));
    EXPECT_EQ(listener.done, (std::vector<std::int64_t>{3 * kMiB + 5, 3 * kMiB + 5}));
    // A file's last read comes after its first piece was digested and
    // before the file is done: some read saw a count that is not a number
    // of whole files, so the count moves within a file.
    const std::vector<std::int64_t> seen = disk.Seen();
    EXPECT_NE(std::find_if(seen.begin(), seen.end(),
                           [](std::int64_t v) { return v > 0 && v % (3 * kMiB + 5) != 0; }),
              seen.end());
  }
  EXPECT_EQ(family::ReadCountScope::Current(), nullptr) << "the walk leaves no counter behind";
}

class StillClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point Now() override { return now; }
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
};

class Row final : public Terminal {
 public:
  void Write(std::string_view bytes) override {
    const std::size_t cr = bytes.rfind('\r');
    shown = std::string(cr == std::string_view::npos ? bytes : bytes.substr(cr + 1));
    shown.erase(shown.find_last_not_of(' ') + 1);
  }
  int Columns() override { return 100; }
  std::string shown;
};

TEST(BytesRead, TheLineShowsThemBeforeTheFileIsDone) {
  StillClock clock;
  Row row;
  Meter meter(clock, row, std::chrono::milliseconds(200));
  meter.Start(1, 1000);
  meter.BytesReadCounter()->fetch_add(400);
  clock.now += std::chrono::seconds(1);
  meter.Tick();
  EXPECT_EQ(row.shown.rfind("0/1 files  400/1000 B  400 B/s  0:01 elapsed", 0), 0u) << row.shown;

  meter.BytesReadCounter()->fetch_add(600);
  meter.Advance(1000);
  clock.now += std::chrono::seconds(1);
  meter.Tick();
  EXPECT_EQ(row.shown.rfind("1/1 files  1000/1000 B", 0), 0u) << row.shown;

  // A new piece of work starts counting from nothing.
  meter.Start(1, 10);
  EXPECT_EQ(meter.BytesReadCounter()->load(), 0);
}

}  // namespace
}  // namespace quillet::progress
