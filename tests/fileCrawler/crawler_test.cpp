/*
 * Tests CreateNewList, which stats a target path and, for a directory, walks it into a SignInfo
 * tree of SignDir and SignFile records. The walk keeps or drops entries by include/exclude
 * patterns, dates records from modification times and writes progress and errors as output lines.
 * The runs use real temporary trees, FakeFileSystem, and two local platform::FileSystem classes:
 * ScriptedFileSystem replays listings in a fixed order, optionally ending in an error, and
 * ChainFileSystem answers for an arbitrarily deep chain from the path's length alone.
 * testing::TestEnv bundles the captured output, verbosity, list-error policy and, optionally, the
 * file system. FailureTable runs many error paths through one loop that checks the error, the
 * output lines and the resulting SignInfo.
 */
#include "fileCrawler/crawler.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "support/capturing_output.h"
#include "support/environment.h"
#include "support/fake_fs.h"
#include "support/temp_dir.h"
#include "util/timefmt.h"

namespace quillet::fileCrawler {
namespace {

using platform::DirEntry;
using platform::FileStatus;
using platform::FileType;
using sigio::SignDir;
using sigio::SignFile;
using sigio::SignInfo;
using testing::CapturingOutput;
using testing::FakeFileSystem;
using testing::TempDir;
using Lines = std::vector<std::string>;

// Messages are compared exactly: kOnlyFile ends with a period, kOnlyDir does not, and kEntryError
// ends with a space that the stat error follows.
constexpr const char* kParseError = "ERROR - There was an error parsing";
constexpr const char* kOnlyDir =
    "ERROR - The only directory set to be signed was also eliminated by the include/exclude";
constexpr const char* kOnlyFile =
    "ERROR - The only file set to be signed was also eliminated by the include/exclude.";
constexpr const char* kEntryError = "There was an error with the file/directory requested. ";

// Path of each file record; it dereferences Files, so the list must be present.
std::vector<std::string> FileNames(const SignDir& dir) {
  std::vector<std::string> names;
  for (const SignFile& f : *dir.Files) names.push_back(f.Path);
  return names;
}

// Path of each subdirectory record, which is relative to the target, as in "a/b".
std::vector<std::string> DirPaths(const SignDir& dir) {
  std::vector<std::string> paths;
  for (const SignDir& d : *dir.Dirs) paths.push_back(d.Path);
  return paths;
}

// Sets a path's modification time (links followed).
void SetModified(const std::string& path, std::time_t seconds) {
  // The first timespec is the access time and the second the modification time; flag 0 makes
  // utimensat follow links.
  struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Expected values come from the same formatting of local time, so on-disk tests hold in any
// machine time zone.
std::string LocalDate(std::time_t seconds) {
  return timefmt::FileDate(platform::ToLocal(seconds));
}
std::string LocalTime(std::time_t seconds) {
  return timefmt::FileTime(platform::ToLocal(seconds));
}

// Runs `body` with the process's time zone set to `tz`, then restores it.
class ScopedTimeZone {
 public:
  // Keeps the previous TZ, if any, and calls tzset so later local-time conversions see the new
  // zone.
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // Puts back the saved TZ, or removes it if there was none, then calls tzset again.
  ~ScopedTimeZone() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Empty when TZ was not set on construction.
  std::optional<std::string> saved_;
};

// A file system described entry by entry: listings come back in exactly the
// order given, may fail after some entries, and "/" can be a directory.
class ScriptedFileSystem final : public platform::FileSystem {
 public:
  void AddDir(const std::string& path, std::vector<DirEntry> entries,
              std::optional<std::string> listError = std::nullopt) {
    // A directory both stats as a directory and has a stored listing.
    stats_[path] = FileStatus{FileType::Directory, 0, 0};
    platform::Listing listing;
    listing.entries = std::move(entries);
    // The entries are kept along with the error, which models a listing that fails part-way.
    if (listError) listing.error = Error::Failure(*listError);
    listings_[path] = std::move(listing);
  }
  // Files can be stat-ed only; listing one gives the open error below.
  void AddFile(const std::string& path) { stats_[path] = FileStatus{FileType::Regular, 0, 0}; }

  Result<FileStatus> Stat(const std::string& path) const override {
    auto it = stats_.find(path);
    // Unknown paths fail to stat with a non-fatal Failure.
    if (it == stats_.end()) return Error::Failure("stat " + path + ": No such file or directory");
    return it->second;
  }
  platform::Listing List(const std::string& path) const override {
    auto it = listings_.find(path);
    // Returns the scripted listing as stored, so entries come in exactly the given order.
    if (it != listings_.end()) return it->second;
    platform::Listing missing;
    missing.error = Error::Failure("open " + path + ": No such file or directory");
    return missing;
  }
  // Opening always fails; the walk under test gets through on Stat and List alone.
  Result<std::unique_ptr<platform::InputFile>> OpenRead(const std::string& path) const override {
    return Error::Failure("open " + path + ": not supported here");
  }

 private:
  std::map<std::string, FileStatus> stats_;
  std::map<std::string, platform::Listing> listings_;
};

// root/d/d/.../d, `depth` levels below root, the deepest holding one file "f".
class ChainFileSystem final : public platform::FileSystem {
 public:
  // Holds no tree: every answer is worked out from the path's shape.
  ChainFileSystem(std::string root, std::size_t depth) : root_(std::move(root)), depth_(depth) {}

  Result<FileStatus> Stat(const std::string& path) const override {
    // Any path ending in "/f" is a regular file, and every other path is a directory, listed or
    // not.
    const bool isFile = path.size() >= 2 && path.compare(path.size() - 2, 2, "/f") == 0;
    return FileStatus{isFile ? FileType::Regular : FileType::Directory, 0, 0};
  }
  platform::Listing List(const std::string& path) const override {
    platform::Listing listing;
    // Each level adds "/d", two characters: "/deep/d/d" is 9 long and the root 5, giving level 2.
    const std::size_t level = (path.size() - root_.size()) / 2;
    // Levels above depth list the single subdirectory "d", and the deepest lists the file "f", so
    // depth 3000 gives 3000 nested d's.
    if (level < depth_) {
      listing.entries.push_back(DirEntry{"d", true});
    } else {
      listing.entries.push_back(DirEntry{"f", false});
    }
    return listing;
  }
  Result<std::unique_ptr<platform::InputFile>> OpenRead(const std::string& path) const override {
    return Error::Failure("open " + path + ": not supported here");
  }

 private:
  std::string root_;
  std::size_t depth_;
};

// Files are listed by upper-case name, with "_" after the letters, and before subdirectories.
// Verbose lines put two spaces before "for signing", and FileCount counts only direct files.
TEST(CreateNewListTest, OrdersByUpperCaseNameFilesFirstWithVerboseLines) {
  TempDir tmp;
  tmp.WriteFile("b.txt", "b");
  tmp.WriteFile("A.txt", "a");
  tmp.WriteFile("_x.txt", "x");
  tmp.WriteFile("Sub/in.txt", "in");
  // Set after every write, since adding an entry to a directory changes its modification time.
  SetModified(tmp / "Sub", 1704031207);
  SetModified(tmp.path(), 1732064523);

  SignInfo info;
  CapturingOutput out;
  const MaybeError err = CreateNewList(
      info, tmp.path(), "", "", testing::TestEnv(out, Verbosity::Verbose, OnListError::Stop));

  ASSERT_FALSE(err.has_value()) << err->message;
  const std::string& root = tmp.path();
  // The target comes first, then its files in sort order, then each subdirectory followed by its
  // own contents.
  EXPECT_EQ(out.lines, (Lines{
                           "Starting file structure parsing.",
                           "Included " + root + "  for signing",
                           "Included " + root + "/A.txt  for signing",
                           "Included " + root + "/b.txt  for signing",
                           "Included " + root + "/_x.txt  for signing",
                           "Included " + root + "/Sub  for signing",
                           "Included " + root + "/Sub/in.txt  for signing",
                       }));
  EXPECT_EQ(info.SignType, "directory");
  EXPECT_EQ(info.Dir.Path, root);
  EXPECT_EQ(FileNames(info.Dir), (Lines{"A.txt", "b.txt", "_x.txt"}));
  EXPECT_EQ(DirPaths(info.Dir), (Lines{"Sub"}));
  // Sub/in.txt is not counted here: 3, not 4.
  EXPECT_EQ(info.Dir.FileCount, 3);
  EXPECT_EQ((*info.Dir.Dirs)[0].FileCount, 1);
  // Each folder's record carries its own modification time.
  EXPECT_EQ(info.Dir.Date, LocalDate(1732064523));
  EXPECT_EQ(info.Dir.Time, LocalTime(1732064523));
  // A regular file by its listing is dated when it is opened to be signed.
  EXPECT_EQ((*info.Dir.Files)[0].Date, "");
  EXPECT_EQ((*info.Dir.Files)[0].Time, "");
  EXPECT_EQ((*info.Dir.Dirs)[0].Date, LocalDate(1704031207));
  EXPECT_EQ((*info.Dir.Dirs)[0].Time, LocalTime(1704031207));
}

TEST(CreateNewListTest, NamesEqualInUpperCaseGetTheSameOrderWhateverTheListingOrder) {
  // "_" sorts after the letters; names equal in upper case by their own bytes.
  const std::vector<DirEntry> forward = {{"xt_mark.h", false}, {"XT_a.h", false},
                                         {"xt_MARK.h", false}, {"xta.h", false},
                                         {"sub", true},        {"Sub", true}};
  // The reversed listing must give the same order, so no order can survive from the listing
  // itself.
  const std::vector<DirEntry> backward(forward.rbegin(), forward.rend());
  for (const auto& entries : {forward, backward}) {
    SCOPED_TRACE("listing starts with " + entries.front().name);
    ScriptedFileSystem fs;
    fs.AddDir("/r", entries);
    // Every entry must stat: files through AddFile, directories with an empty listing.
    for (const DirEntry& e : entries) {
      if (e.isDirectory) {
        fs.AddDir("/r/" + e.name, {});
      } else {
        fs.AddFile("/r/" + e.name);
      }
    }
    SignInfo info;
    CapturingOutput out;
    ASSERT_FALSE(CreateNewList(info, "/r", "", "",
                               testing::TestEnv(out, Verbosity::Quiet, OnListError::Stop, fs)));
    EXPECT_EQ(FileNames(info.Dir), (Lines{"xta.h", "XT_a.h", "xt_MARK.h", "xt_mark.h"}));
    EXPECT_EQ(DirPaths(info.Dir), (Lines{"Sub", "sub"}));
    // Quiet output stays empty when nothing fails.
    EXPECT_TRUE(out.lines.empty());
  }
}

// Nested records carry paths relative to the target ("a/b") and files carry bare names. The
// include "*.txt" never drops a directory such as a/empty, and an exclude naming no existing entry
// changes nothing. Both patterns are stored in SignInfo as given.
TEST(CreateNewListTest, NestedDirectoriesCarryPathsRelativeToTheTarget) {
  TempDir tmp;
  tmp.WriteFile("top.txt", "t");
  tmp.WriteFile("a/x.txt", "x");
  tmp.WriteFile("a/b/d.txt", "d");
  tmp.WriteFile("a/b/c.txt", "c");
  tmp.MakeDir("a/empty");

  SignInfo info;
  CapturingOutput out;
  const MaybeError err = CreateNewList(info, tmp.path(), "*.txt", "old/",
                                       testing::TestEnv(out, Verbosity::Quiet, OnListError::Stop));
  ASSERT_FALSE(err.has_value()) << err->message;
  EXPECT_TRUE(out.lines.empty());
  EXPECT_EQ(info.Include, "*.txt");
  EXPECT_EQ(info.Exclude, "old/");
  EXPECT_EQ(info.Dir.Path, tmp.path());
  EXPECT_EQ(FileNames(info.Dir), (Lines{"top.txt"}));
  ASSERT_EQ(DirPaths(info.Dir), (Lines{"a"}));
  const SignDir& a = (*info.Dir.Dirs)[0];
  EXPECT_EQ(FileNames(a), (Lines{"x.txt"}));
  ASSERT_EQ(DirPaths(a), (Lines{"a/b", "a/empty"}));
  const SignDir& b = (*a.Dirs)[0];
  EXPECT_EQ(FileNames(b), (Lines{"c.txt", "d.txt"}));
  EXPECT_EQ(b.FileCount, 2);
  // An empty directory gets empty lists that are present, not absent optionals.
  EXPECT_TRUE(b.Dirs.has_value() && b.Dirs->empty());
  const SignDir& empty = (*a.Dirs)[1];
  EXPECT_TRUE(empty.Files.has_value() && empty.Files->empty());
  EXPECT_TRUE(empty.Dirs.has_value() && empty.Dirs->empty());
  EXPECT_EQ(empty.FileCount, 0);
  // The signers fill in sizes, totals and signatures later.
  EXPECT_EQ(info.Dir.TotalFileCount, 0);
  EXPECT_EQ(info.Dir.TotalDirCount, 0);
  EXPECT_EQ(info.Dir.Bytes, 0);
  EXPECT_EQ(b.Signature, sigio::Signature{});
  EXPECT_EQ((*b.Files)[0].Bytes, 0);

  // An empty directory as the target.
  SignInfo emptyInfo;
  // Reuses out; Quiet adds nothing to it.
  ASSERT_FALSE(CreateNewList(emptyInfo, tmp / "a/empty", "", "",
                             testing::TestEnv(out, Verbosity::Quiet, OnListError::Stop)));
  EXPECT_EQ(emptyInfo.SignType, "directory");
  EXPECT_EQ(emptyInfo.Dir.Path, tmp / "a/empty");
  EXPECT_TRUE(emptyInfo.Dir.Files.has_value() && emptyInfo.Dir.Files->empty());
  EXPECT_TRUE(emptyInfo.Dir.Dirs.has_value() && emptyInfo.Dir.Dirs->empty());
  EXPECT_EQ(emptyInfo.Dir.FileCount, 0);
}

// With "/" as the target, children become "/g", not "//g", and subdirectory paths stay relative
// ("a/b"). In /a, f is listed before b although the listing gives b first.
TEST(CreateNewListTest, FileSystemRootAsTarget) {
  ScriptedFileSystem fs;
  fs.AddDir("/", {{"g", false}, {"a", true}});
  fs.AddFile("/g");
  fs.AddDir("/a", {{"b", true}, {"f", false}});
  fs.AddFile("/a/f");
  fs.AddDir("/a/b", {});

  SignInfo info;
  CapturingOutput out;
  ASSERT_FALSE(CreateNewList(info, "/", "", "",
                             testing::TestEnv(out, Verbosity::Verbose, OnListError::Stop, fs)));
  EXPECT_EQ(out.lines, (Lines{"Starting file structure parsing.", "Included /  for signing",
                              "Included /g  for signing", "Included /a  for signing",
                              "Included /a/f  for signing", "Included /a/b  for signing"}));
  EXPECT_EQ(info.Dir.Path, "/");
  EXPECT_EQ(FileNames(info.Dir), (Lines{"g"}));
  ASSERT_EQ(DirPaths(info.Dir), (Lines{"a"}));
  EXPECT_EQ(DirPaths((*info.Dir.Dirs)[0]), (Lines{"a/b"}));
}

TEST(CreateNewListTest, FilteredEntriesAreReportedAndUnreadableOnesLeftAlone) {
  FakeFileSystem fs;
  fs.AddDir("/proj");
  fs.AddFile("/proj/a.txt", {});
  FakeFileSystem::File broken;
  broken.statError = "stat /proj/c.md: input/output error";
  fs.AddFile("/proj/c.md", broken);
  fs.AddDir("/proj/skip",
            FakeFileSystem::Dir{0, "open /proj/skip: permission denied", std::nullopt});
  fs.AddDir("/proj/src");
  fs.AddFile("/proj/src/s.txt", {});
  fs.AddFile("/proj/src/s.js", {});

  SignInfo info;
  CapturingOutput out;
  const MaybeError err =
      CreateNewList(info, "/proj", "*.txt", "skip/",
                    testing::TestEnv(out, Verbosity::Verbose, OnListError::Stop, fs));
  ASSERT_FALSE(err.has_value()) << err->message;
  EXPECT_EQ(out.lines, (Lines{
                           "Starting file structure parsing.",
                           "Included /proj  for signing",
                           "Included /proj/a.txt  for signing",
                           "Will not include /proj/c.md because of include/exclude list.",
                           "Will not include /proj/skip because of include/exclude list.",
                           "Included /proj/src  for signing",
                           "Will not include /proj/src/s.js because of include/exclude list.",
                           "Included /proj/src/s.txt  for signing",
                       }));
  EXPECT_EQ(FileNames(info.Dir), (Lines{"a.txt"}));
  EXPECT_EQ(info.Dir.FileCount, 1);
  ASSERT_EQ(DirPaths(info.Dir), (Lines{"src"}));
  EXPECT_EQ(FileNames((*info.Dir.Dirs)[0]), (Lines{"s.txt"}));
}

TEST(CreateNewListTest, DatesAndTimesAreLocalMonthDayYearAnd24Hour) {
  ScopedTimeZone zone("QLT-10");  // ten hours east of UTC, no daylight saving
  FakeFileSystem fs;
  // The first field is the directory's modification time, which the dates below are checked
  // against.
  fs.AddDir("/proj", FakeFileSystem::Dir{1709766300, std::nullopt, std::nullopt});
  FakeFileSystem::File file;
  file.modifiedSeconds = 1704031207;
  fs.AddFile("/proj/f.bin", file);
  fs.AddDir("/proj/sub", FakeFileSystem::Dir{1732064523, std::nullopt, std::nullopt});

  SignInfo info;
  CapturingOutput out;
  ASSERT_FALSE(CreateNewList(info, "/proj", "", "",
                             testing::TestEnv(out, Verbosity::Quiet, OnListError::Stop, fs)));
  // 2024-03-06 23:05:00 UTC
  EXPECT_EQ(info.Dir.Date, "3/7/2024");
  EXPECT_EQ(info.Dir.Time, "09:05:00");
  // 2023-12-31 14:00:07 UTC
  EXPECT_EQ((*info.Dir.Files)[0].Date, "1/1/2024");
  EXPECT_EQ((*info.Dir.Files)[0].Time, "00:00:07");
  // 2024-11-20 01:02:03 UTC
  EXPECT_EQ((*info.Dir.Dirs)[0].Date, "11/20/2024");
  EXPECT_EQ((*info.Dir.Dirs)[0].Time, "11:02:03");

  // A single file as the target gives SignType "file" and takes its date and time from that file.
  SignInfo single;
  ASSERT_FALSE(CreateNewList(single, "/proj/f.bin", "", "",
                             testing::TestEnv(out, Verbosity::Quiet, OnListError::Stop, fs)));
  EXPECT_EQ(single.SignType, "file");
  EXPECT_EQ(single.File.Path, "/proj/f.bin");
  EXPECT_EQ(single.File.Date, "1/1/2024");
  EXPECT_EQ(single.File.Time, "00:00:07");
}

struct FailureCase {
  // Label shown in SCOPED_TRACE.
  std::string name;
  // Shared so several cases can use one file system.
  std::shared_ptr<const platform::FileSystem> fs;
  std::string target;
  std::string include;
  std::string exclude;
  Verbosity verbose;
  OnListError onListError;
  // No value means the call must succeed.
  std::optional<std::string> error;
  Lines lines;
  // Extra checks on the resulting SignInfo, or null for none.
  std::function<void(const SignInfo&)> check;
};

// /proj holding a.txt, the directory a (holding x.txt), bad and zz.
std::shared_ptr<FakeFileSystem> ProjectWithBadDir(FakeFileSystem::Dir bad) {
  auto fs = std::make_shared<FakeFileSystem>();
  fs->AddDir("/proj");
  fs->AddFile("/proj/a.txt", {});
  fs->AddDir("/proj/a");
  fs->AddFile("/proj/a/x.txt", {});
  fs->AddDir("/proj/bad", std::move(bad));
  fs->AddDir("/proj/zz");
  return fs;
}

TEST(CreateNewListTest, FailureTable) {
  const std::string denied = "open /proj/bad: permission denied";
  // unlistable fails when listed; unstatable fails when stat-ed.
  const FakeFileSystem::Dir unlistable{0, denied, std::nullopt};
  const FakeFileSystem::Dir unstatable{0, std::nullopt, "stat /proj/bad: input/output error"};

  auto topUnlistable = std::make_shared<FakeFileSystem>();
  // Here the target itself cannot be listed.
  topUnlistable->AddDir("/proj", FakeFileSystem::Dir{0, "open /proj: permission denied", {}});

  auto badFile = std::make_shared<FakeFileSystem>();
  badFile->AddDir("/proj");
  FakeFileSystem::File broken;
  broken.statError = "stat /proj/a.txt: input/output error";
  badFile->AddFile("/proj/a.txt", broken);
  badFile->AddFile("/proj/b.txt", {});

  // /proj/sub lists both entries and then fails, so Continue can keep what came before the error.
  auto partial = std::make_shared<ScriptedFileSystem>();
  partial->AddDir("/proj", {{"sub", true}, {"zz", true}});
  partial->AddDir("/proj/sub", {{"x.txt", false}, {"inner", true}},
                  "readdirent /proj/sub: input/output error");
  partial->AddFile("/proj/sub/x.txt");
  partial->AddDir("/proj/sub/inner", {});
  partial->AddDir("/proj/zz", {});

  const std::vector<FailureCase> cases = {
      {"missing target", ProjectWithBadDir({}), "/nope", "", "", Verbosity::Quiet,
       OnListError::Stop, "stat /nope: No such file or directory", Lines{"/nope"},
       [](const SignInfo& info) { EXPECT_EQ(info.SignType, "keep"); }},
      {"unreadable target status", ProjectWithBadDir({}), "/proj/bad/x", "", "", Verbosity::Verbose,
       OnListError::Continue, "stat /proj/bad/x: No such file or directory",
       Lines{"Starting file structure parsing.", "/proj/bad/x"}, nullptr},
      {"directory target filtered out", ProjectWithBadDir({}), "/proj", "src/", "",
       Verbosity::Quiet, OnListError::Stop, kOnlyDir, Lines{},
       [](const SignInfo& info) {
         EXPECT_EQ(info.SignType, "directory");
         EXPECT_EQ(info.Include, "src/");
       }},
      {"file target filtered out", ProjectWithBadDir({}), "/proj/a.txt", "*.c", "",
       Verbosity::Verbose, OnListError::Stop, kOnlyFile, Lines{"Starting file structure parsing."},
       [](const SignInfo& info) {
         EXPECT_EQ(info.SignType, "keep");
         EXPECT_EQ(info.File.Path, "");
       }},
      {"unlistable subdirectory, stop", ProjectWithBadDir(unlistable), "/proj", "", "",
       Verbosity::Quiet, OnListError::Stop, kParseError,
       Lines{denied, "ERROR parsing directory.  " + denied}, nullptr},
      {"unlistable subdirectory, stop, verbose: nothing after it", ProjectWithBadDir(unlistable),
       "/proj", "", "", Verbosity::Verbose, OnListError::Stop, kParseError,
       Lines{"Starting file structure parsing.", "Included /proj  for signing",
             "Included /proj/a.txt  for signing", "Included /proj/a  for signing",
             "Included /proj/a/x.txt  for signing", "Included /proj/bad  for signing", denied,
             "ERROR parsing directory.  " + denied},
       nullptr},
      {"unlistable subdirectory, continue", ProjectWithBadDir(unlistable), "/proj", "", "",
       Verbosity::Quiet, OnListError::Continue, std::nullopt,
       Lines{"ERROR parsing directory.  " + denied, denied},
       [](const SignInfo& info) {
         // bad keeps its place in sort order, between a and zz, with empty lists.
         ASSERT_EQ(DirPaths(info.Dir), (Lines{"a", "bad", "zz"}));
         const SignDir& bad = (*info.Dir.Dirs)[1];
         EXPECT_TRUE(bad.Files->empty() && bad.Dirs->empty());
         EXPECT_EQ(bad.FileCount, 0);
         EXPECT_EQ(FileNames((*info.Dir.Dirs)[0]), (Lines{"x.txt"}));
       }},
      {"unlistable subdirectory excluded", ProjectWithBadDir(unlistable), "/proj", "", "bad/",
       Verbosity::Quiet, OnListError::Stop, std::nullopt, Lines{},
       [](const SignInfo& info) {
         EXPECT_EQ(DirPaths(info.Dir), (Lines{"a", "zz"}));
       }},
      {"unlistable target, stop", topUnlistable, "/proj", "", "", Verbosity::Quiet,
       OnListError::Stop, kParseError,
       Lines{"open /proj: permission denied",
             "ERROR parsing directory.  open /proj: permission denied"},
       nullptr},
      {"unlistable target, continue", topUnlistable, "/proj", "", "", Verbosity::Quiet,
       OnListError::Continue, std::nullopt,
       Lines{"ERROR parsing directory.  open /proj: permission denied",
             "open /proj: permission denied"},
       [](const SignInfo& info) {
         EXPECT_EQ(info.SignType, "directory");
         EXPECT_EQ(info.Dir.Path, "/proj");
         EXPECT_TRUE(info.Dir.Files->empty() && info.Dir.Dirs->empty());
       }},
      {"listing fails part-way, continue keeps what was read", partial, "/proj", "", "",
       Verbosity::Quiet, OnListError::Continue, std::nullopt,
       Lines{"ERROR parsing directory.  readdirent /proj/sub: input/output error",
             "readdirent /proj/sub: input/output error"},
       [](const SignInfo& info) {
         // x.txt and inner, read before the error, are kept.
         ASSERT_EQ(DirPaths(info.Dir), (Lines{"sub", "zz"}));
         const SignDir& sub = (*info.Dir.Dirs)[0];
         EXPECT_EQ(FileNames(sub), (Lines{"x.txt"}));
         EXPECT_EQ(sub.FileCount, 1);
         EXPECT_EQ(DirPaths(sub), (Lines{"sub/inner"}));
       }},
      {"listing fails part-way, stop", partial, "/proj", "", "", Verbosity::Quiet,
       OnListError::Stop, kParseError,
       Lines{"readdirent /proj/sub: input/output error",
             "ERROR parsing directory.  readdirent /proj/sub: input/output error"},
       nullptr},
      {"unreadable status of an included file (continue does not apply)", badFile, "/proj", "", "",
       Verbosity::Quiet, OnListError::Continue, kParseError,
       Lines{"/proj", kEntryError + std::string("stat /proj/a.txt: input/output error")}, nullptr},
      {"unreadable status of an excluded file", badFile, "/proj", "", "a.txt", Verbosity::Quiet,
       OnListError::Stop, std::nullopt, Lines{},
       [](const SignInfo& info) { EXPECT_EQ(FileNames(info.Dir), (Lines{"b.txt"})); }},
      {"unreadable status of an included subdirectory", ProjectWithBadDir(unstatable), "/proj", "",
       "", Verbosity::Quiet, OnListError::Continue, kParseError,
       Lines{"/proj", kEntryError + std::string("stat /proj/bad: input/output error")}, nullptr},
  };

  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    SignInfo info;
    // Preset so the cases can tell whether CreateNewList wrote SignType; "keep" afterwards means
    // it was left alone.
    info.SignType = "keep";
    CapturingOutput out;
    const MaybeError err = CreateNewList(info, c.target, c.include, c.exclude,
                                         testing::TestEnv(out, c.verbose, c.onListError, *c.fs));
    if (c.error) {
      ASSERT_TRUE(err.has_value());
      EXPECT_EQ(err->message, *c.error);
      // Every error in the table is non-fatal.
      EXPECT_FALSE(err->IsFatal());
    } else {
      // The streamed message is evaluated only when the check fails, that is, when err holds a
      // value.
      EXPECT_FALSE(err.has_value()) << err->message;
    }
    EXPECT_EQ(out.lines, c.lines);
    if (c.check) c.check(info);
  }
}

// "notes.TXT" is kept by the include "*.txt" and dropped by the exclude "notes.txt", so matching
// ignores case both ways.
TEST(CreateNewListTest, SingleFileTargetOnDisk) {
  TempDir tmp;
  const std::string path = tmp.WriteFile("notes.TXT", "hello");
  SetModified(path, 1709766300);

  SignInfo info;
  CapturingOutput out;
  ASSERT_FALSE(CreateNewList(info, path, "*.txt", "",
                             testing::TestEnv(out, Verbosity::Verbose, OnListError::Stop)));
  EXPECT_EQ(out.lines,
            (Lines{"Starting file structure parsing.", "Included " + path + "  for signing"}));
  EXPECT_EQ(info.SignType, "file");
  EXPECT_EQ(info.File.Path, path);
  EXPECT_EQ(info.File.Date, LocalDate(1709766300));
  EXPECT_EQ(info.File.Time, LocalTime(1709766300));
  EXPECT_EQ(info.Include, "*.txt");
  EXPECT_FALSE(info.Dir.Files.has_value());  // the directory part is left alone

  SignInfo filtered;
  const MaybeError err = CreateNewList(filtered, path, "", "notes.txt",
                                       testing::TestEnv(out, Verbosity::Quiet, OnListError::Stop));
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->message, kOnlyFile);
  // When the only file is filtered out, SignType stays empty, but the exclude pattern is still
  // stored.
  EXPECT_EQ(filtered.SignType, "");
  EXPECT_EQ(filtered.Exclude, "notes.txt");
}

// Symbolic links are listed as files and never followed into, even links to a directory or to ".".
TEST(CreateNewListTest, LinksAreListedAsFilesAndNeverEntered) {
  TempDir tmp;
  tmp.WriteFile("Sub/in.txt", "in");
  ASSERT_EQ(::symlink("Sub", (tmp / "link").c_str()), 0);
  ASSERT_EQ(::symlink(".", (tmp / "self").c_str()), 0);

  SignInfo info;
  CapturingOutput out;
  const MaybeError err = CreateNewList(info, tmp.path(), "", "",
                                       testing::TestEnv(out, Verbosity::Quiet, OnListError::Stop));
  ASSERT_FALSE(err.has_value()) << err->message;
  EXPECT_EQ(FileNames(info.Dir), (Lines{"link", "self"}));
  EXPECT_EQ(DirPaths(info.Dir), (Lines{"Sub"}));

  // Links that lead to no regular file are entries without content: their
  // kind and target are recorded, and a dangling one or a loop never stops
  // the walk.
  for (const sigio::SignFile& file : sigio::ListOf(info.Dir.Files)) {
    ASSERT_TRUE(file.NoContent) << file.Path;
    EXPECT_EQ(file.NoContent->Kind, "link");
  }
  ASSERT_EQ(::symlink("missing", (tmp / "dangling").c_str()), 0);
  ASSERT_EQ(::symlink("loop", (tmp / "loop").c_str()), 0);
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("Sub/in.txt", (tmp / "tofile").c_str()), 0);
  SignInfo broken;
  CapturingOutput brokenOut;
  const MaybeError brokenErr = CreateNewList(
      broken, tmp.path(), "", "", testing::TestEnv(brokenOut, Verbosity::Quiet, OnListError::Stop));
  ASSERT_FALSE(brokenErr.has_value()) << brokenErr->message;
  EXPECT_TRUE(brokenOut.lines.empty());
  // A fifo is listed among the files and sorted by name with the links.
  EXPECT_EQ(FileNames(broken.Dir), (Lines{"dangling", "fifo", "link", "loop", "self", "tofile"}));
  const auto& files = *broken.Dir.Files;
  // Each link records its target as written; the fifo has kind "fifo" and no target.
  EXPECT_EQ(*files[0].NoContent, (sigio::NoContent{"link", "missing"}));
  EXPECT_EQ(*files[1].NoContent, (sigio::NoContent{"fifo", ""}));
  EXPECT_EQ(*files[2].NoContent, (sigio::NoContent{"link", "Sub"}));
  EXPECT_EQ(*files[3].NoContent, (sigio::NoContent{"link", "loop"}));
  EXPECT_EQ(*files[4].NoContent, (sigio::NoContent{"link", "."}));
  // Even a dangling link is dated.
  EXPECT_FALSE(files[0].Date.empty());
  EXPECT_EQ(DirPaths(broken.Dir), (Lines{"Sub"}));
  // A link to a regular file is that file.
  EXPECT_FALSE(files[5].NoContent);
}

// Walks 3000 nested directories from ChainFileSystem and checks every level's path is the relative
// chain "d", "d/d", and so on, down to the one file at the bottom.
TEST(CreateNewListTest, VeryDeepTreeIsWalkedWithoutExhaustingTheStack) {
  constexpr std::size_t kDepth = 3000;
  const ChainFileSystem fs("/deep", kDepth);
  SignInfo info;
  CapturingOutput out;
  ASSERT_FALSE(CreateNewList(info, "/deep", "", "",
                             testing::TestEnv(out, Verbosity::Quiet, OnListError::Stop, fs)));

  std::string expectedPath;
  const SignDir* dir = &info.Dir;
  std::size_t levels = 0;
  // Stops at the first directory with no subdirectories, which must be the deepest.
  while (!dir->Dirs->empty()) {
    ASSERT_EQ(dir->Dirs->size(), 1u);
    dir = &dir->Dirs->front();
    ++levels;
    expectedPath += expectedPath.empty() ? "d" : "/d";
    // FAIL() returns from the test at the first wrong level instead of reporting every later
    // level.
    if (dir->Path != expectedPath) {
      FAIL() << "level " << levels << " has path " << dir->Path;
    }
  }
  EXPECT_EQ(levels, kDepth);
  EXPECT_EQ(FileNames(*dir), (Lines{"f"}));
  EXPECT_EQ(dir->FileCount, 1);
}

// Builds root/d/d/.../d, `depth` levels, without naming the whole path at once.
bool MakeChain(const std::string& root, int depth) {
  // Each level is made and opened relative to its parent's descriptor, so no call gets a path
  // longer than "d"; a failed mkdirat or openat ends the loop and returns false.
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < depth && fd >= 0; ++i) {
    if (::mkdirat(fd, "d", 0755) != 0) {
      ::close(fd);
      return false;
    }
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Removes what MakeChain built, from the bottom up.
void RemoveChain(const std::string& root, int depth) {
  // Goes down while openat succeeds, counting levels, then climbs back through "..", removing the
  // child "d" at each step.
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
  int level = 0;
  while (fd >= 0 && level < depth) {
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    if (next < 0) break;
    ::close(fd);
    fd = next;
    ++level;
  }
  while (fd >= 0 && level > 0) {
    const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = parent;
    // If ".." cannot be opened, the levels still above are left in place.
    if (fd >= 0) ::unlinkat(fd, "d", AT_REMOVEDIR);
    --level;
  }
  if (fd >= 0) ::close(fd);
}

TEST(CreateNewListTest, RealTreeDeeperThanThePathLimitEndsWithAnError) {
  // 3000 levels of "/d" make paths longer than the system accepts in one
  // call; the walk must end with the usual error, not crash.
  constexpr int kDepth = 3000;
  TempDir tmp;
  const std::string root = tmp / "t";
  ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
  ASSERT_TRUE(MakeChain(root, kDepth));

  SignInfo info;
  CapturingOutput out;
  const MaybeError err =
      CreateNewList(info, root, "", "", testing::TestEnv(out, Verbosity::Quiet, OnListError::Stop));
  // Removed before the assertions, which return from the test on failure and would skip this step.
  RemoveChain(root, kDepth);

  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->message, kParseError);
  // The walk prints the parent path and then the stat error of its child, as for any entry whose
  // status cannot be read.
  ASSERT_EQ(out.lines.size(), 2u);
  const std::string& parent = out.lines[0];
  EXPECT_EQ(parent.rfind(root + "/d/d/d", 0), 0u) << parent;
  // The failure comes only after the parent's path has passed 3000 characters.
  EXPECT_GT(parent.size(), 3000u);
  EXPECT_EQ(out.lines[1], kEntryError + ("stat " + parent) + "/d: File name too long");
  // The failed subtree is not attached to the target's record.
  EXPECT_TRUE(info.Dir.Dirs->empty());
}

}  // namespace
}  // namespace quillet::fileCrawler
