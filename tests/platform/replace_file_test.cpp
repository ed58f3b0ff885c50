// Output files are replaced whole: until the commit the earlier file stays
// as it was, a failure or a signal leaves no temporary behind, nothing at
// the final name is followed or opened, and another user's entry in a
// sticky folder is never taken over.

#include "platform/replace_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/unix_socket.h"

namespace quillet::platform {
namespace {

using testing::ReadFile;
using testing::TempDir;

// Every entry of `dir`, sorted.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified, so the names are sorted. That lets tests compare them with
  // fixed vectors, and it puts the final name before its temporary, whose name extends it, as the
  // index 1 check relies on.
  std::sort(names.begin(), names.end());
  return names;
}

// lstat reports a link itself, not its target. Masking with 07777 drops the file-type bits, so
// results compare with plain modes such as 0600.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Runs `body` in a child process and returns how the child ended (as
// waitpid reports it): the child's own checks end in its exit status.
int InChild(const std::function<int()>& body) {
  // Forking keeps process-wide changes such as resource limits and signal dispositions, and any
  // death by signal, out of the test runner. The child's _exit passes body's result on as its exit
  // status.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(30);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

TEST(ReplaceFile, TheEarlierFileStaysUntilTheCommitAndNoTemporaryIsLeft) {
  TempDir dir;
  const std::string path = dir.WriteFile("manifest.txt", "old");
  auto file = StartReplacement(path, 0600);
  ASSERT_TRUE(file.ok()) << file.error().message;
  // Write and Commit give an error only on failure, so ASSERT_FALSE means the step worked.
  ASSERT_FALSE(file.value()->Write("new "));
  ASSERT_FALSE(file.value()->Write("content"));
  EXPECT_EQ(ReadFile(path), "old");
  const std::vector<std::string> during = Entries(dir.path());
  ASSERT_EQ(during.size(), 2u);
  // rfind at position 0 is a prefix test: the temporary's name is the final name followed by the
  // unfinished marker.
  EXPECT_EQ(during[1].rfind("manifest.txt" + std::string(kUnfinishedMarker), 0), 0u) << during[1];
  // Exactly six more characters follow the marker; with the 12 characters of manifest.txt, a
  // marker of m characters gives a name of 18 + m.
  EXPECT_EQ(during[1].size(), std::string("manifest.txt").size() + kUnfinishedMarker.size() + 6);

  ASSERT_FALSE(file.value()->Commit());
  EXPECT_EQ(ReadFile(path), "new content");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"manifest.txt"});
}

TEST(ReplaceFile, AReplacementNotCommittedRemovesItsTemporary) {
  TempDir dir;
  const std::string path = dir.WriteFile("diff.txt", "earlier diff");
  {
    auto file = StartReplacement(path, 0600);
    ASSERT_TRUE(file.ok());
    ASSERT_FALSE(file.value()->Write("half an entry"));
  }
  EXPECT_EQ(ReadFile(path), "earlier diff");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"diff.txt"});
}

TEST(ReplaceFile, TheNewFileHasTheModeAskedForWhateverStoodThereBefore) {
  TempDir dir;
  // A known umask fixes the expected modes: the new manifest asked for as 0666 comes out as 0666 &
  // ~022 = 0644.
  const mode_t saved = ::umask(022);
  const std::string report = dir.WriteFile("report.txt", "x");
  // Widening the earlier file to 0666 shows the replacement takes the mode asked for, 0600, not
  // the old entry's.
  ASSERT_EQ(::chmod(report.c_str(), 0666), 0);
  ASSERT_FALSE(ReplaceWholeFile(report, "r", 0600));
  EXPECT_EQ(ModeOf(report), 0600u);
  ASSERT_FALSE(ReplaceWholeFile(dir / "manifest.txt", "m", 0666));
  EXPECT_EQ(ModeOf(dir / "manifest.txt"), 0644u);
  ::umask(saved);
}

TEST(ReplaceFile, ALinkAtTheFinalNameIsReplacedNeverFollowed) {
  TempDir dir;
  const std::string target = dir.WriteFile("private/keep.txt", "somebody's file");
  const std::string link = dir / "manifest.txt";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  ASSERT_FALSE(ReplaceWholeFile(link, "manifest", 0666));
  EXPECT_EQ(ReadFile(target), "somebody's file");
  // symlink_status does not follow links, so this checks that the name now holds a regular file in
  // place of the link.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(link)));
  EXPECT_EQ(ReadFile(link), "manifest");

  // A dangling link the same way.
  const std::string dangling = dir / "output.txt";
  ASSERT_EQ(::symlink((dir / "nowhere/new.txt").c_str(), dangling.c_str()), 0);
  ASSERT_FALSE(ReplaceWholeFile(dangling, "report", 0600));
  EXPECT_EQ(ReadFile(dangling), "report");
  // Following the dangling link would have aimed the write into dir/nowhere; nothing was created
  // there.
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST(ReplaceFile, WhatIsNotARegularFileIsRefusedAtOnceAndLeftAlone) {
  TempDir dir;
  const std::string fifo = dir / "fifo.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string socket = dir / "socket.txt";
  testing::MakeSocket(socket);
  const std::string folder = dir.MakeDir("folder.txt");
  struct Case {
    std::string path;
    std::string kind;
  };
  for (const Case& c : std::vector<Case>{{fifo, "a named pipe (FIFO)"},
                                         {socket, "a socket"},
                                         {folder, "a folder"},
                                         {"/dev/zero", "a device"},
                                         {"/dev/full", "a device"}}) {
    SCOPED_TRACE(c.path);
    const auto start = std::chrono::steady_clock::now();
    auto file = StartReplacement(c.path, 0600);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().message,
              "replace " + c.path + ": " + c.kind + ", not a regular file; it is left as it is");
    // Opening a FIFO for writing blocks while it has no reader, so the five-second bound checks
    // that each kind is judged without hanging on an open.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"fifo.txt", "folder.txt", "socket.txt"}));
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST(ReplaceFile, PlacesThatCannotTakeAFileSayWhere) {
  TempDir dir;
  const std::string underFile = dir.WriteFile("plain", "x") + "/manifest.txt";
  struct Case {
    std::string path;
    std::string message;  // how the error text begins
  };
  // Each message is only a prefix; the /proc cases fix just the operation and the path, since the
  // reason text after them may differ.
  const std::vector<Case> cases = {
      {underFile, "create " + underFile + ": Not a directory"},
      {dir / "missing/manifest.txt", "create " + (dir / "missing/manifest.txt") +
                                         ": No such file or directory"},
      // Nothing can be created in /proc, whoever asks.
      {"/proc/quillet-test-manifest", "create /proc/quillet-test-manifest: "},
      {"/proc/version", "create /proc/version: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    MaybeError err = ReplaceWholeFile(c.path, std::string(100000, 'm'), 0666);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->message.rfind(c.message, 0), 0u) << err->message;
  }
}

TEST(ReplaceFile, AWriteCutShortLeavesTheEarlierFileAndNoTemporary) {
  // A file-size limit fails writes past it the way a full disk does.
  TempDir dir;
  const std::string path = dir.WriteFile("manifest.txt", "earlier manifest");
  // The limit is set in a child because RLIMIT_FSIZE binds the whole process and would also cut
  // the runner's own writes.
  const int status = InChild([&] {
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 10;
    // 100000 bytes run past the 4096-byte limit, so the write fails partway, and its error text
    // must be the one checked next.
    const MaybeError err = ReplaceWholeFile(path, std::string(100000, 'm'), 0666);
    if (!err) return 11;
    if (err->message != "write " + path + ": File too large") return 12;
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  // A nonzero status names the failed check: 10 for setrlimit, 11 for a write that did not fail,
  // 12 for other error text.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(path), "earlier manifest");
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"manifest.txt"});
}

TEST(ReplaceFile, ASignalRemovesTheTemporaryBeforeTheProcessEnds) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    const std::string path = dir.WriteFile("manifest.txt", "earlier manifest");
    const int status = InChild([&] {
      // The child starts with the usual dispositions, whatever the test runner set.
      ::signal(sig, SIG_DFL);
      auto file = StartReplacement(path, 0666);
      // 50000 bytes put data into the temporary before the signal; a failed start or write returns
      // 10, which the signal check below rejects.
      if (!file.ok() || file.value()->Write(std::string(50000, 'm'))) return 10;
      ::raise(sig);
      return 11;
    });
    // The child must still die by the very signal it raised, and the folder must then hold only
    // the earlier file.
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(ReadFile(path), "earlier manifest");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"manifest.txt"});
  }
}

TEST(ReplaceFile, AnotherUsersEntryInAStickyFolderIsNeverTakenOver) {
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "needs root to plant another user's files";
  TempDir dir;
  const std::string sticky = dir.MakeDir("shared");
  // 01777 makes the folder writable by every user, with the sticky bit set that the refusal below
  // names.
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  const std::string planted = dir.WriteFile("shared/manifest.txt", "planted");
  const std::string plantedLink = sticky + "/output.txt";
  ASSERT_EQ(::symlink("/etc/hostname", plantedLink.c_str()), 0);
  const std::string own = dir.WriteFile("shared/diff.txt", "mine");
  const uid_t nobody = 65534;
  ASSERT_EQ(::lchown(planted.c_str(), nobody, nobody), 0);
  ASSERT_EQ(::lchown(plantedLink.c_str(), nobody, nobody), 0);

  for (const std::string& path : {planted, plantedLink}) {
    SCOPED_TRACE(path);
    auto file = StartReplacement(path, 0666);
    ASSERT_FALSE(file.ok());
    EXPECT_EQ(file.error().message, "replace " + path +
                                        ": belongs to another user in the sticky folder " +
                                        sticky + "; it is left as it is");
  }
  EXPECT_EQ(ReadFile(planted), "planted");
  EXPECT_TRUE(std::filesystem::is_symlink(plantedLink));
  // The running user's own entry, and a new name, are replaced as anywhere.
  EXPECT_FALSE(ReplaceWholeFile(own, "new", 0600));
  EXPECT_FALSE(ReplaceWholeFile(sticky + "/new.txt", "new", 0600));
  EXPECT_EQ(ReadFile(own), "new");
}

}  // namespace
}  // namespace quillet::platform
