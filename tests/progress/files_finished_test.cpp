// With several jobs the walk takes results in walk order, so one slow file
// holds back the files-done events while the files after it finish on other
// threads. Those are counted as they finish, so the progress line does not
// stand still at the slow file.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hash/family.h"
#include "platform/fs.h"
#include "sigio/records.h"
#include "support/capturing_output.h"
#include "support/crawled_records.h"
#include "support/environment.h"
#include "treesign/tree_signer.h"

namespace quillet::progress {
namespace {

// Small files, of which the one named "slow" cannot be read to its end
// until `finishedBeforeSlow` files have been counted as finished (or, so
// that a broken count fails rather than hangs, ten seconds have passed).
class SlowFirstFile final : public platform::FileSystem {
 public:
  SlowFirstFile(const std::atomic<std::int64_t>& finished, std::int64_t finishedBeforeSlow)
      : finished_(finished), wanted_(finishedBeforeSlow) {}

  Result<platform::FileStatus> Stat(const std::string&) const override {
    return platform::FileStatus{platform::FileType::Regular, 0, 4};
  }
  platform::Listing List(const std::string&) const override { return {}; }
  Result<std::unique_ptr<platform::InputFile>> OpenRead(const std::string& path) const override {
    return std::unique_ptr<platform::InputFile>(
        std::make_unique<File>(*this, path.ends_with("/slow") || path.ends_with("\\slow")));
  }

  // Whether the slow file saw the others counted before it was read.
  mutable std::atomic<bool> sawTheOthers{false};

 private:
  class File final : public platform::InputFile {
   public:
    File(const SlowFirstFile& disk, bool slow) : disk_(disk), slow_(slow) {}
    platform::ReadResult Read(std::span<std::byte> buffer) override {
      if (slow_) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (disk_.finished_.load() < disk_.wanted_ &&
               std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        disk_.sawTheOthers.store(disk_.finished_.load() >= disk_.wanted_);
      }
      std::memset(buffer.data(), 'x', 4);
      return {4, platform::ReadResult::Status::EndOfFile, ""};
    }

   private:
    const SlowFirstFile& disk_;
    bool slow_;
  };

  const std::atomic<std::int64_t>& finished_;
  std::int64_t wanted_;
};

// Counts the files finished and hears the files-done events.
class Listener final : public runenv::WalkProgress {
 public:
  void WalkStarts(std::int64_t, std::int64_t) override {}
  void FileDone(std::int64_t) override { ++done; }
  void WalkEnds() override {}
  std::atomic<std::int64_t>* FilesFinishedCounter() override { return &finished; }
  std::atomic<std::int64_t> finished{0};
  int done = 0;
};

TEST(FilesFinished, AreCountedAsTheyFinishWhileTheWalkWaitsForASlowFirstFile) {
  const std::vector<std::string> names = {"slow", "b", "c", "d", "e", "f"};
  Listener listener;
  SlowFirstFile disk(listener.finished, static_cast<std::int64_t>(names.size()) - 1);
  sigio::SignInfo info = testing::CrawledTree(testing::CrawledDir("root", names, {}));
  testing::CapturingOutput out;
  runenv::Environment env = testing::TestEnv(out, Verbosity::Quiet, OnListError::Continue, disk);
  env.jobs = 3;
  env.progress = &listener;
  const auto family = hash::MakeFamily("SHA256", "", sigio::SortOrder::Default, disk);
  ASSERT_EQ(treesign::SignRecord(info, *family, env), std::nullopt);

  EXPECT_TRUE(disk.sawTheOthers.load())
      << "the files after the slow one were not counted until it was done";
  EXPECT_EQ(listener.finished.load(), static_cast<std::int64_t>(names.size()));
  // The files-done events stay one per file, in walk order, as with one job.
  EXPECT_EQ(listener.done, static_cast<int>(names.size()));
}

}  // namespace
}  // namespace quillet::progress
