// Locks on the files a run will write: a second holder waits, says so once
// and gives up after the bound; the holder removes its lock file when it
// lets go, and a waiter that gets a lock file whose name was removed takes
// the new one; standard output and devices are never locked.

#include "platform/output_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace quillet::platform {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

class OutputLock : public ::testing::Test {
 protected:
  LockedOutput Named(const std::string& name) const { return {dir / name, name}; }
  bool LockFileExists(const std::string& name) const {
    return std::filesystem::exists(dir / (name + std::string(kLockSuffix)));
  }
  // Locks `names`, waiting at most `bound`; the names it waited for.
  Result<std::unique_ptr<OutputLocks>> Lock(const std::vector<std::string>& names,
                                            std::chrono::milliseconds bound,
                                            std::vector<std::string>* waitedFor = nullptr) const {
    std::vector<LockedOutput> outputs;
    for (const std::string& name : names) outputs.push_back(Named(name));
    return LockOutputs(outputs, bound, [waitedFor](const std::string& shown) {
      if (waitedFor != nullptr) waitedFor->push_back(shown);
    });
  }

  TempDir dir;
};

TEST_F(OutputLock, ASecondRunWaitsWithOneNoteAndStopsAfterTheBound) {
  Result<std::unique_ptr<OutputLocks>> first = Lock({"manifest.txt", "output.txt"}, 1s);
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_TRUE(LockFileExists("manifest.txt"));
  EXPECT_TRUE(LockFileExists("output.txt"));

  // Other names are not in the way; the same ones are, in any order.
  std::vector<std::string> waited;
  EXPECT_TRUE(Lock({"diff.txt"}, 200ms, &waited).ok());
  EXPECT_TRUE(waited.empty());
  const auto start = std::chrono::steady_clock::now();
  Result<std::unique_ptr<OutputLocks>> second =
      Lock({"output.txt", "manifest.txt"}, 300ms, &waited);
  ASSERT_FALSE(second.ok());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  EXPECT_EQ(
      second.error().message,
      "another run has held the lock manifest.txt.quillet-lock for more than 300 milliseconds");
  EXPECT_EQ(waited, std::vector<std::string>{"manifest.txt"});

  // Let go: the lock files are gone and the next run gets them at once.
  first.value().reset();
  EXPECT_FALSE(LockFileExists("manifest.txt"));
  EXPECT_FALSE(LockFileExists("output.txt"));
  waited.clear();
  Result<std::unique_ptr<OutputLocks>> third = Lock({"output.txt", "manifest.txt"}, 300ms, &waited);
  ASSERT_TRUE(third.ok()) << third.error().message;
  EXPECT_TRUE(waited.empty());
  third.value().reset();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(OutputLock, AWaiterGetsTheLockWhenTheHolderLetsGoAndHoldsItAlone) {
  Result<std::unique_ptr<OutputLocks>> first = Lock({"manifest.txt"}, 1s);
  ASSERT_TRUE(first.ok());
  std::atomic<bool> got{false};
  std::vector<std::string> waited;
  std::unique_ptr<OutputLocks> secondLocks;
  std::thread second([&] {
    Result<std::unique_ptr<OutputLocks>> r = Lock({"manifest.txt"}, 30s, &waited);
    if (r.ok()) secondLocks = std::move(r.value());
    got = r.ok();
  });
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(got);
  // The holder removes its lock file's name as it lets go; the waiter, which
  // then holds a lock on a file without a name, must make a new one that a
  // third run waits for.
  first.value().reset();
  second.join();
  ASSERT_TRUE(got);
  EXPECT_EQ(waited, std::vector<std::string>{"manifest.txt"});
  EXPECT_TRUE(LockFileExists("manifest.txt"));
  EXPECT_FALSE(Lock({"manifest.txt"}, 200ms).ok());
  secondLocks.reset();
  EXPECT_FALSE(LockFileExists("manifest.txt"));
}

TEST_F(OutputLock, StandardOutputDevicesAndUnwritableFoldersAreNotLocked) {
  const std::vector<LockedOutput> outputs = {
      {"/dev/null", "/dev/null"},
      {dir / "-", "-"},
      {dir / "missing/folder/manifest.txt", "missing/folder/manifest.txt"},
  };
  Result<std::unique_ptr<OutputLocks>> first = LockOutputs(outputs, 1s, [](const std::string&) {});
  ASSERT_TRUE(first.ok()) << first.error().message;
  EXPECT_FALSE(std::filesystem::exists("/dev/null" + std::string(kLockSuffix)));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // Nothing held: a second run takes the same names at once.
  EXPECT_TRUE(LockOutputs(outputs, 100ms, [](const std::string&) {}).ok());
}

}  // namespace
}  // namespace quillet::platform
