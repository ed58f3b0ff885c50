// Runs at the same time that write the same files take turns: the manifest
// and the report are always one run's, a run that waits says so once, the
// lock files are gone when the runs end, and a validation waits for nobody
// over the manifest it only reads.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "e2e/e2e_support.h"

namespace quillet::testing {
namespace {

using Args = std::vector<std::string>;
namespace fs = std::filesystem;

// The names in `dir` that a run leaves only while it works.
std::vector<std::string> LeftOver(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".quillet-") != std::string::npos) names.push_back(name);
  }
  return names;
}

// The exit status of a started run once it ends; -1 when a signal ended it.
int Wait(const StartedProcess& run) {
  int status = 0;
  if (::waitpid(run.pid, &status, 0) != run.pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class ConcurrentRuns : public EndToEnd {
 protected:
  void SetUp() override {
    for (int i = 0; i < 1500; ++i) {
      scratch.WriteFile("one/f" + std::to_string(i), "one " + std::to_string(i));
      scratch.WriteFile("two/g" + std::to_string(i), "two " + std::to_string(i) + " and more");
    }
  }

  // Holds the lock a run takes on `output`, as another run would.
  int HoldLock(const std::string& output) const {
    const int fd = ::open((scratch / (output + ".quillet-lock")).c_str(),
                          O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    return fd;
  }
};

TEST_F(ConcurrentRuns, TwoSignsThatWriteTheSameFilesLeaveOneRunsManifestAndReport) {
  const std::string one = scratch / "one";
  const std::string two = scratch / "two";
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const StartedProcess first =
        StartProcess(QUILLET_BINARY, {QUILLET_BINARY, "--jobs=1", "sign", "--crc=CRC-32", one},
                     scratch.path(), false);
    const StartedProcess second =
        StartProcess(QUILLET_BINARY, {QUILLET_BINARY, "--jobs=1", "sign", "--crc=CRC-32", two},
                     scratch.path(), false);
    EXPECT_EQ(Wait(first), 0);
    EXPECT_EQ(Wait(second), 0);
    const std::string manifest = Read("manifest.txt");
    const std::string report = Read("output.txt");
    const bool manifestOfOne = manifest.find("\"Path\": \"" + one + "\"") != std::string::npos;
    const std::string rootLine = report.substr(0, report.find('\n'));  // "Brevant:", the root
    const bool reportOfOne = rootLine.starts_with("Brevant: ") && rootLine.ends_with(" " + one);
    EXPECT_EQ(manifestOfOne, reportOfOne) << rootLine;
    EXPECT_TRUE(manifestOfOne || manifest.find("\"Path\": \"" + two + "\"") != std::string::npos);
    EXPECT_TRUE(LeftOver(scratch.path()).empty());
  }
}

TEST_F(ConcurrentRuns, ARunWaitsForAnotherThatWritesTheSameFileWithOneNote) {
  const int held = HoldLock("output.txt");
  const Args args = {"sign", "--crc=CRC-32", "one"};
  ProcessResult r;
  std::thread run([&] { r = Quillet(args); });
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // Nothing is read or written while it waits.
  EXPECT_FALSE(Exists("manifest.txt"));
  ::close(held);
  run.join();
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "quillet: note: waiting for another quillet run that writes output.txt…\n");
  EXPECT_TRUE(Exists("manifest.txt"));
  EXPECT_TRUE(LeftOver(scratch.path()).empty());

  // A validation writes the diff file only: a lock on the manifest it
  // reads is none of its business.
  const int manifestHeld = HoldLock("manifest.txt");
  const ProcessResult v = Quillet({"validate", "one"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.err, "");
  ::close(manifestHeld);
}

TEST_F(ConcurrentRuns, ASignalThatEndsAWaitingRunRemovesItsLockFiles) {
  // The run takes the manifest's lock, then waits for the report's.
  const int held = HoldLock("output.txt");
  const StartedProcess run = StartProcess(
      QUILLET_BINARY, {QUILLET_BINARY, "sign", "--crc=CRC-32", "one"}, scratch.path(), false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Exists("manifest.txt.quillet-lock") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(Exists("manifest.txt.quillet-lock"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(run.pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(run.pid, &status, 0), run.pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_FALSE(Exists("manifest.txt.quillet-lock"));
  EXPECT_FALSE(Exists("manifest.txt"));
  ::close(held);
}

}  // namespace
}  // namespace quillet::testing
