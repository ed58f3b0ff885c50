// Files a folder's listing shows as regular are opened without a status read
// before, and dated from the status they have when opened; anything else is
// looked at first and never opened unless it leads to a regular file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "crc/family.h"
#include "hash/family.h"
#include "platform/clock.h"
#include "support/capturing_output.h"
#include "support/crawl.h"
#include "support/environment.h"
#include "support/temp_dir.h"
#include "treesign/tree_signer.h"
#include "util/timefmt.h"

namespace quillet {
namespace {

using testing::CapturingOutput;
using testing::TempDir;

// The machine's file system, counting what is asked of it by path.
class CountingFileSystem final : public platform::FileSystem {
 public:
  Result<platform::FileStatus> Stat(const std::string& path) const override {
    Count("stat", path);
    return real().Stat(path);
  }
  platform::Listing List(const std::string& path) const override { return real().List(path); }
  Result<std::unique_ptr<platform::InputFile>> OpenRead(const std::string& path) const override {
    Count("open", path);
    return real().OpenRead(path);
  }
  Result<std::unique_ptr<platform::InputFile>> OpenRegular(const std::string& path) const override {
    Count("open listed", path);
    return real().OpenRegular(path);
  }
  Result<platform::EntryKind> Inspect(const std::string& path) const override {
    Count("inspect", path);
    return real().Inspect(path);
  }

  // How often `what` was asked of the entry `name` (the end of its path).
  int Calls(const std::string& what, const std::string& name) const {
    std::lock_guard lock(mu_);
    const auto it = calls_.find(what + " " + name);
    return it == calls_.end() ? 0 : it->second;
  }

 private:
  static const platform::FileSystem& real() { return platform::RealFileSystem(); }
  void Count(const std::string& what, const std::string& path) const {
    std::lock_guard lock(mu_);
    ++calls_[what + " " + path.substr(path.rfind('/') + 1)];
  }
  mutable std::mutex mu_;
  mutable std::map<std::string, int> calls_;
};

void SetModified(const std::string& path, std::time_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string LocalDate(std::time_t seconds) {
  return timefmt::FileDate(platform::ToLocal(seconds));
}

std::string LocalTime(std::time_t seconds) {
  return timefmt::FileTime(platform::ToLocal(seconds));
}

const sigio::SignFile& FileNamed(const sigio::SignDir& dir, const std::string& name) {
  for (const sigio::SignFile& file : sigio::ListOf(dir.Files)) {
    if (file.Path == name) return file;
  }
  ADD_FAILURE() << "no file " << name;
  static const sigio::SignFile none;
  return none;
}

struct Case {
  const char* family;
  runenv::Jobs jobs;
};

class ListedFiles : public ::testing::TestWithParam<Case> {};

TEST_P(ListedFiles, AreOpenedWithoutAStatusReadAndDatedWhenOpened) {
  TempDir tmp;
  tmp.WriteFile("plain.txt", "plain");
  tmp.WriteFile("sub/inner.txt", "inner");
  tmp.WriteFile("target.txt", "target");
  std::filesystem::create_symlink("target.txt", tmp / "link.txt");
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
  SetModified(tmp / "plain.txt", 1709766300);
  SetModified(tmp / "sub/inner.txt", 1704031207);
  SetModified(tmp / "target.txt", 1732064523);

  CountingFileSystem fs;
  sigio::SignInfo info = testing::Crawled(tmp.path(), fs);
  // The crawl leaves a listed file's date to the signing, which opens it.
  EXPECT_EQ(FileNamed(info.Dir, "plain.txt").Date, "");

  const bool crc = std::string(GetParam().family) == "CRC-32";
  const std::unique_ptr<family::Family> family =
      crc ? crc::MakeFamily("CRC-32", "", sigio::SortOrder::Default, fs)
          : hash::MakeFamily("SHA256", "", sigio::SortOrder::Default, fs);
  CapturingOutput out;
  ASSERT_EQ(treesign::SignRecord(info, *family,
                                 testing::TestEnv(out, Verbosity::Quiet, OnListError::Continue, fs,
                                                  GetParam().jobs)),
            std::nullopt);

  for (const char* name : {"plain.txt", "inner.txt", "target.txt"}) {
    EXPECT_EQ(fs.Calls("stat", name), 0) << name;
    EXPECT_EQ(fs.Calls("open", name), 0) << name;
    EXPECT_EQ(fs.Calls("open listed", name), 1) << name;
  }
  const sigio::SignFile& plain = FileNamed(info.Dir, "plain.txt");
  EXPECT_EQ(plain.Date, LocalDate(1709766300));
  EXPECT_EQ(plain.Time, LocalTime(1709766300));
  EXPECT_EQ(plain.Bytes, 5);
  const sigio::SignFile& inner = FileNamed((*info.Dir.Dirs)[0], "inner.txt");
  EXPECT_EQ(inner.Date, LocalDate(1704031207));
  EXPECT_EQ(inner.Time, LocalTime(1704031207));

  // A link is looked at first and signed as the file it leads to, with that
  // file's date; a FIFO is looked at and never opened.
  EXPECT_EQ(fs.Calls("stat", "link.txt"), 1);
  const sigio::SignFile& link = FileNamed(info.Dir, "link.txt");
  EXPECT_EQ(link.Date, LocalDate(1732064523));
  EXPECT_EQ(link.Signature.Signature.view(),
            FileNamed(info.Dir, "target.txt").Signature.Signature.view());
  EXPECT_EQ(fs.Calls("stat", "pipe"), 1);
  EXPECT_EQ(fs.Calls("open", "pipe") + fs.Calls("open listed", "pipe"), 0);
  EXPECT_TRUE(FileNamed(info.Dir, "pipe").NoContent);
}

INSTANTIATE_TEST_SUITE_P(FamiliesAndJobs, ListedFiles,
                         ::testing::Values(Case{"CRC-32", 1}, Case{"CRC-32", 2}, Case{"SHA256", 1},
                                           Case{"SHA256", 2}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.family;
                           std::erase(name, '-');
                           return name + "_jobs" + std::to_string(info.param.jobs);
                         });

// A hash signing keeps going past a file it cannot open (a CRC stops there).
TEST(ListedFile, GoneBeforeItIsOpenedIsUnsignedWithoutADate) {
  for (const runenv::Jobs jobs : {1, 2}) {
    TempDir tmp;
    tmp.WriteFile("gone.txt", "gone");
    tmp.WriteFile("kept.txt", "kept");
    CountingFileSystem fs;
    sigio::SignInfo info = testing::Crawled(tmp.path(), fs);
    std::filesystem::remove(tmp / "gone.txt");

    const std::unique_ptr<family::Family> family =
        hash::MakeFamily("SHA256", "", sigio::SortOrder::Default, fs);
    CapturingOutput out;
    ASSERT_EQ(treesign::SignRecord(
                  info, *family,
                  testing::TestEnv(out, Verbosity::Quiet, OnListError::Continue, fs, jobs)),
              std::nullopt);
    const sigio::SignFile& gone = FileNamed(info.Dir, "gone.txt");
    EXPECT_EQ(gone.Signature.Signature.view(), "") << jobs;
    EXPECT_EQ(gone.Date, "") << jobs;
    // Its status was asked for once the open failed, for the date.
    EXPECT_EQ(fs.Calls("stat", "gone.txt"), 1) << jobs;
    EXPECT_NE(FileNamed(info.Dir, "kept.txt").Date, "") << jobs;
    ASSERT_EQ(out.lines.size(), 1u) << jobs;
    EXPECT_NE(out.lines[0].find("ERROR - Could not sign file"), std::string::npos) << out.lines[0];
    EXPECT_NE(out.lines[0].find("gone.txt"), std::string::npos) << out.lines[0];
  }
}

}  // namespace
}  // namespace quillet
