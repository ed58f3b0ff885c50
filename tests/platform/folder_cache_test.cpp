// The file system that holds folders open gives what the path-based one
// gives: the same statuses, listings, contents and error messages, for every
// shape of path, as folders come and go from the few it holds, and when the
// process runs out of descriptors.

#include "platform/folder_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/temp_dir.h"

namespace quillet::platform {
namespace {

using testing::TempDir;

// Everything a path-based call can say about `path`, as one text.
std::string Observe(const FileSystem& fs, const std::string& path) {
  std::string seen;
  const Result<FileStatus> status = fs.Stat(path);
  if (status.ok()) {
    seen += "stat type=" + std::to_string(static_cast<int>(status.value().type)) +
            " size=" + std::to_string(status.value().size) +
            " mtime=" + std::to_string(status.value().modifiedSeconds) + "\n";
  } else {
    seen += "stat error: " + status.error().message + "\n";
  }

  Listing listing = fs.List(path);
  std::sort(listing.entries.begin(), listing.entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  for (const DirEntry& entry : listing.entries) {
    seen += "entry " + entry.name + (entry.isDirectory ? "/" : "") + "\n";
  }
  if (listing.error) seen += "list error: " + listing.error->message + "\n";

  Result<std::unique_ptr<InputFile>> opened = fs.OpenRead(path);
  if (!opened.ok()) return seen + "open error: " + opened.error().message + "\n";
  std::vector<std::byte> buffer(64);
  const ReadResult read = opened.value()->Read(buffer);
  seen += "read " + std::string(reinterpret_cast<const char*>(buffer.data()), read.count) + "\n";
  return seen;
}

// With room left for a few more descriptors, reads the files "many/<i>/file"
// (holding "<i>") and their folders through a fresh cache; 0 when all of it
// read as through `base`.
int ReadWithFewDescriptors(const FileSystem& base, const TempDir& scratch, int count) {
  int lowest = 0;
  while (::fcntl(lowest, F_GETFD) != -1) ++lowest;
  // A few more than the files and listings need at once, which leaves the
  // sanitizers the descriptors they take for their own checks.
  const rlimit few{static_cast<rlim_t>(lowest + 8), static_cast<rlim_t>(lowest + 8)};
  if (::setrlimit(RLIMIT_NOFILE, &few) != 0) return 2;
  const std::unique_ptr<FileSystem> tight = CachingFolders(base);
  for (int i = 0; i < count; ++i) {
    const std::string folder = scratch / ("many/" + std::to_string(i));
    const std::string seen = Observe(*tight, folder + "/file");
    if (seen != Observe(base, folder + "/file")) return 1;
    if (seen.find("read " + std::to_string(i) + "\n") == std::string::npos) return 3;
    if (Observe(*tight, folder) != Observe(base, folder)) return 1;
  }
  return 0;
}

class CachingFoldersTest : public ::testing::Test {
 protected:
  CachingFoldersTest() {
    scratch.WriteFile("top.txt", "top");
    scratch.WriteFile("sub/inner.txt", "inner");
    scratch.WriteFile("sub/deeper/leaf.txt", "leaf");
    scratch.MakeDir("empty");
    std::filesystem::create_symlink("inner.txt", scratch / "sub/link");
    std::filesystem::create_symlink("nowhere", scratch / "sub/dangling");
  }

  TempDir scratch;
  const FileSystem& base = RealFileSystem();
  std::unique_ptr<FileSystem> cached = CachingFolders(base);
};

TEST_F(CachingFoldersTest, EveryShapeOfPathReadsAsThroughItsWholePath) {
  // A folder whose path just fits, holding an entry whose whole path does
  // not: the name alone could be looked up in the open folder, but the entry
  // is out of reach by its path, and so it stays.
  std::string nearLimit = scratch / "sub";
  while (nearLimit.size() < PATH_MAX - 8) nearLimit += "/.";
  const std::string beyondLimit = nearLimit + "/inner.txt";
  ASSERT_LT(nearLimit.size(), PATH_MAX);
  ASSERT_GE(beyondLimit.size(), PATH_MAX);

  const std::vector<std::string> paths = {
      scratch / "top.txt",
      scratch / "sub/inner.txt",
      scratch / "sub/deeper/leaf.txt",
      scratch / "sub",
      scratch / "sub/",
      scratch / "sub//inner.txt",
      scratch / "sub/./inner.txt",
      scratch / "sub/deeper/../inner.txt",
      scratch / "sub/.",
      scratch / "sub/..",
      scratch / "empty",
      scratch / "sub/link",
      scratch / "sub/dangling",
      scratch / "sub/missing.txt",
      scratch / "missing/inner.txt",
      scratch / "top.txt/inside",
      scratch / std::string(NAME_MAX + 1, 'n'),
      nearLimit,
      beyondLimit,
      "/",
      "relative-name-that-is-not-there",
  };
  // Twice: the first pass opens the folders, the second finds them held.
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::string& path : paths) {
      SCOPED_TRACE(path.size() > 200 ? "a path of " + std::to_string(path.size()) : path);
      EXPECT_EQ(Observe(*cached, path), Observe(base, path));
    }
  }
}

TEST_F(CachingFoldersTest, ManyMoreFoldersThanItHoldsStillReadRight) {
  for (int i = 0; i < 100; ++i) {
    scratch.WriteFile("many/" + std::to_string(i) + "/file", std::to_string(i));
  }
  // Round after round in a different order, so folders are dropped and
  // opened again while others are held.
  for (int round = 0; round < 3; ++round) {
    for (int j = 0; j < 100; ++j) {
      const int i = (j * (round * 2 + 1)) % 100;
      const std::string path = scratch / ("many/" + std::to_string(i) + "/file");
      ASSERT_EQ(Observe(*cached, path), Observe(base, path)) << path;
    }
  }
}

TEST_F(CachingFoldersTest, AFileChangedWhileItsFolderIsHeldIsReadAsItIsNow) {
  const std::string path = scratch / "sub/inner.txt";
  ASSERT_EQ(Observe(*cached, path), Observe(base, path));
  scratch.WriteFile("sub/inner.txt", "changed");
  std::filesystem::remove(scratch / "sub/deeper/leaf.txt");
  EXPECT_EQ(Observe(*cached, path), Observe(base, path));
  EXPECT_EQ(Observe(*cached, scratch / "sub/deeper/leaf.txt"),
            Observe(base, scratch / "sub/deeper/leaf.txt"));
  EXPECT_EQ(Observe(*cached, scratch / "sub"), Observe(base, scratch / "sub"));
}

TEST_F(CachingFoldersTest, RunningOutOfDescriptorsFallsBackToWholePaths) {
  for (int i = 0; i < 40; ++i) {
    scratch.WriteFile("many/" + std::to_string(i) + "/file", std::to_string(i));
  }
  // In a child process, with room for a handful of descriptors only: the
  // cache cannot hold its folders open but every entry still reads right.
  EXPECT_EXIT(std::exit(ReadWithFewDescriptors(base, scratch, 40)), ::testing::ExitedWithCode(0),
              "");
}

// The names a listing gives, or its error's text.
std::string NamesOrError(const FileSystem& fs, const std::string& path) {
  Listing listing = fs.List(path);
  if (listing.error) return "error: " + listing.error->message;
  std::vector<std::string> names;
  for (const DirEntry& entry : listing.entries) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += name + " ";
  return text;
}

TEST_F(CachingFoldersTest, AFolderReplacedOrMovedAwayIsRefusedNeverReadFromTheOtherFolder) {
  namespace fs = std::filesystem;
  scratch.WriteFile("outside/secret.txt", "outside");
  scratch.WriteFile("outside/own.txt", "outside's own");
  for (int i = 0; i < 40; ++i) scratch.MakeDir("others/" + std::to_string(i));
  // Drops every folder held so far by holding 40 others.
  const auto evict = [&] {
    for (int i = 0; i < 40; ++i) (void)cached->List(scratch / ("others/" + std::to_string(i)));
  };
  const std::string refused = "the folder was replaced or moved while the run read it";
  // How the folder is swapped: for a link to the outside folder, or moved
  // away with nothing in its place; reopened after being dropped, or still
  // held open.
  struct Case {
    const char* name;
    bool link;
    bool dropped;
  };
  const std::vector<Case> cases = {
      {"a", true, true}, {"b", true, false}, {"c", false, true}, {"d", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = scratch / ("tree/" + std::string(c.name));
    scratch.WriteFile("tree/" + std::string(c.name) + "/own.txt", "own");
    ASSERT_EQ(NamesOrError(*cached, folder), "own.txt ");  // the crawl's open
    EXPECT_FALSE(cached->CheckFolder(folder));
    fs::rename(folder, scratch / ("moved-" + std::string(c.name)));
    if (c.link) fs::create_symlink(scratch / "outside", folder);
    if (c.dropped) evict();
    // Opened again through the link: another folder, refused on sight.
    if (c.link && c.dropped) {
      EXPECT_EQ(NamesOrError(*cached, folder), "error: open " + folder + ": " + refused);
    }

    // A folder still held cannot see it was moved: the check by path does.
    const MaybeError check = cached->CheckFolder(folder);
    ASSERT_TRUE(check);
    EXPECT_NE(check->message.find(refused), std::string::npos) << check->message;
    EXPECT_TRUE(cached->FoundReplaced(folder));
    EXPECT_EQ(NamesOrError(*cached, folder), "error: open " + folder + ": " + refused);
    for (const char* name : {"own.txt", "secret.txt"}) {
      const Result<FileStatus> status = cached->Stat(folder + "/" + name);
      ASSERT_FALSE(status.ok());
      EXPECT_NE(status.error().message.find(refused), std::string::npos);
      const Result<std::unique_ptr<InputFile>> opened = cached->OpenRead(folder + "/" + name);
      ASSERT_FALSE(opened.ok());
      EXPECT_NE(opened.error().message.find(refused), std::string::npos);
    }
  }
}

TEST_F(CachingFoldersTest, AFolderReopenedThroughTheSameLinkOrAfterAFileChangedIsTheSameFolder) {
  namespace fs = std::filesystem;
  fs::create_symlink(scratch / "sub", scratch / "root-link");
  const std::string root = scratch / "root-link";
  const std::string before = NamesOrError(*cached, root);
  ASSERT_EQ(before.rfind("error", 0), std::string::npos) << before;
  scratch.WriteFile("sub/inner.txt", "changed");
  for (int i = 0; i < 40; ++i) scratch.MakeDir("others/" + std::to_string(i));
  for (int i = 0; i < 40; ++i) (void)cached->List(scratch / ("others/" + std::to_string(i)));
  EXPECT_FALSE(cached->CheckFolder(root));
  EXPECT_FALSE(cached->FoundReplaced(root));
  EXPECT_EQ(NamesOrError(*cached, root), before);
  EXPECT_EQ(Observe(*cached, root + "/inner.txt"), Observe(base, root + "/inner.txt"));
}

}  // namespace
}  // namespace quillet::platform
