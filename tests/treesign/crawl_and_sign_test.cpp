// Signing while the crawl goes on must give exactly what crawling first and
// signing after gives: the same records, lines, notes and errors, the
// crawl's lines before the signing's, and nothing of the signing when the
// crawl fails.

#include "treesign/crawl_and_sign.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/notes.h"
#include "family/file_stream.h"
#include "sigio/manifest.h"
#include "support/capturing_output.h"
#include "support/fake_fs.h"
#include "support/script_family.h"

namespace quillet::treesign {
namespace {

using testing::CapturingOutput;
using testing::FakeFileSystem;

// The fake disk of a test, whose folders take a moment to list, so that the
// signing really starts on the first folders while the crawl lists the
// later ones. Counts the folders listed.
class SlowListing final : public platform::FileSystem {
 public:
  explicit SlowListing(const FakeFileSystem& disk) : disk_(disk) {}
  Result<platform::FileStatus> Stat(const std::string& path) const override {
    return disk_.Stat(path);
  }
  platform::Listing List(const std::string& path) const override {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    platform::Listing listing = disk_.List(path);
    listed.fetch_add(1);
    return listing;
  }
  Result<std::unique_ptr<platform::InputFile>> OpenRead(const std::string& path) const override {
    return disk_.OpenRead(path);
  }

  mutable std::atomic<int> listed{0};

 private:
  const FakeFileSystem& disk_;
};

// Signs a file by the sum of its bytes, and notes how many folders had been
// listed when the first file was signed.
class CountingSigner final : public testing::Script {
 public:
  explicit CountingSigner(const SlowListing& fs) : fs_(fs) {}
  family::FileSignature SignFile(const std::string& path, diagnostics::Output& lines) override {
    {
      std::lock_guard lock(mu_);
      if (listedAtFirstFile < 0) listedAtFirstFile = fs_.listed.load();
    }
    std::uint64_t sum = 0;
    Result<std::int64_t> n = family::StreamFile(
        fs_, path,
        [&](std::span<const std::uint8_t> bytes) {
          for (std::uint8_t b : bytes) sum = sum * 31 + b;
        },
        family::FailureWithData::Fatal);
    if (!n.ok()) return {"", 0, n.error()};
    // A line of the signer's own, as the seeded CRC writes one.
    if (path.ends_with("/n0")) lines.Write({"Read", path});
    return {std::to_string(sum), n.value(), std::nullopt};
  }
  Result<std::string> SignConcat(std::string_view concat) override {
    return "D" + std::to_string(concat.size()) + ":" + std::string(concat.substr(0, 12));
  }
  int listedAtFirstFile = -1;

 private:
  const SlowListing& fs_;
  std::mutex mu_;
};

class CapturingNotes final : public diagnostics::Notes {
 public:
  void Note(std::string_view text) override { notes.emplace_back(text); }
  std::vector<std::string> notes;
};

struct Outcome {
  std::optional<std::string> crawlError;
  std::optional<std::string> signError;
  std::vector<std::string> lines;
  std::vector<std::string> notes;
  std::vector<std::string> leftOut;
  std::string records;
  int listedAtFirstFile = -1;
  int folders = 0;
};

// Crawls and signs `target` on `disk` with `jobs` jobs.
Outcome CrawlSign(const FakeFileSystem& disk, const std::string& target, const family::Rules& rules,
                  runenv::Jobs jobs, OnListError onListError = OnListError::Continue) {
  SlowListing fs(disk);
  CountingSigner signer(fs);
  testing::ScriptFamily family(signer, rules, sigio::SortOrder::Default);
  CapturingOutput out;
  CapturingNotes notes;
  runenv::Environment env = testing::TestEnv(out, Verbosity::Quiet, onListError, fs, jobs);
  env.notes = &notes;
  Outcome o;
  fileCrawler::CrawlExtras extras;
  // Files named x… are left out as the run's own would be.
  extras.leaveOutFile = [](const std::string& path) { return path[path.rfind('/') + 1] == 'x'; };
  extras.leftOut = &o.leftOut;
  sigio::SignInfo info;
  info.Sort = "Quillet";
  const CrawledAndSigned done = CrawlAndSign(info, target, "", "", family, env, extras);
  if (done.crawl) o.crawlError = done.crawl->message;
  if (done.sign) o.signError = done.sign->message + (done.sign->IsFatal() ? " (fatal)" : "");
  o.lines = out.lines;
  o.notes = notes.notes;
  o.listedAtFirstFile = signer.listedAtFirstFile;
  o.folders = fs.listed.load();
  if (!done.crawl) {
    o.records = sigio::EncodeManifest(info);
    const std::string& ref = info.Algorithm.SigRef;
    for (std::size_t at = 0; !ref.empty() && (at = o.records.find(ref, at)) != std::string::npos;) {
      o.records.replace(at, ref.size(), "ref");
    }
  }
  return o;
}

FakeFileSystem::Dir ListError(std::string text) {
  FakeFileSystem::Dir dir;
  dir.listError = std::move(text);
  return dir;
}

FakeFileSystem::Dir StatError(std::string text) {
  FakeFileSystem::Dir dir;
  dir.statError = std::move(text);
  return dir;
}

// A tree of 12 folders under /r, six files in each (n0 adds a line of the
// signer's, x5 is left out), the folders in the order the walk takes them.
FakeFileSystem Disk() {
  FakeFileSystem disk;
  disk.AddDir("/r");
  const std::vector<std::string> folders = {"",     "/a",   "/a/b", "/a/b/c", "/a/d", "/e",
                                            "/e/f", "/e/g", "/h",   "/h/i",   "/h/j", "/k"};
  for (const std::string& folder : folders) {
    if (!folder.empty()) disk.AddDir("/r" + folder);
    for (const std::string name : {"f1", "f2", "f3", "n0", "m4", "x5"}) {
      FakeFileSystem::File file;
      file.content = folder + "/" + name + std::string(folder.size() * 7 % 50, '.');
      disk.AddFile("/r" + folder + "/" + name, file);
    }
  }
  return disk;
}

void Unreadable(FakeFileSystem& disk, const std::string& path) {
  FakeFileSystem::File file = disk.Take(path);
  file.openError = "open " + path + ": Permission denied";
  disk.AddFile(path, file);
}

void ExpectSame(const Outcome& many, const Outcome& one) {
  EXPECT_EQ(many.crawlError, one.crawlError);
  EXPECT_EQ(many.signError, one.signError);
  EXPECT_EQ(many.lines, one.lines);
  EXPECT_EQ(many.notes, one.notes);
  EXPECT_EQ(many.leftOut, one.leftOut);
  EXPECT_EQ(many.records, one.records);
}

TEST(CrawlAndSign, SigningWhileCrawlingGivesWhatCrawlingFirstGives) {
  struct Case {
    std::string name;
    std::function<void(FakeFileSystem&)> change;
    OnListError onListError = OnListError::Continue;
  };
  const std::vector<Case> cases = {
      {"healthy", [](FakeFileSystem&) {}},
      {"unreadable files early and late",
       [](FakeFileSystem& d) {
         Unreadable(d, "/r/a/f2");
         Unreadable(d, "/r/h/j/m4");
       }},
      // The crawl's line comes between files the walk may already have
      // failed to read: it must still come first.
      {"a folder that cannot be listed after an unreadable file",
       [](FakeFileSystem& d) {
         Unreadable(d, "/r/f1");
         d.AddDir("/r/h/i", ListError("open /r/h/i: Permission denied"));
       }},
      {"a folder that cannot be listed stops the crawl",
       [](FakeFileSystem& d) {
         Unreadable(d, "/r/a/f1");
         d.AddDir("/r/h/i", ListError("open /r/h/i: Permission denied"));
       },
       OnListError::Stop},
      {"a folder whose status cannot be read ends the crawl late",
       [](FakeFileSystem& d) {
         Unreadable(d, "/r/f1");
         d.AddDir("/r/h/j", StatError("stat /r/h/j: Input/output error"));
       }},
      {"the top folder cannot be read",
       [](FakeFileSystem& d) { d.AddDir("/r", StatError("stat /r: Input/output error")); }},
  };
  for (const Case& c : cases) {
    FakeFileSystem disk = Disk();
    c.change(disk);
    for (const family::Rules& rules : {family::kCrcRules, family::kHashRules}) {
      const bool crc = rules.fileFailure == family::Rules::FileFailure::StopWithNamedError;
      const Outcome one = CrawlSign(disk, "/r", rules, 1, c.onListError);
      for (runenv::Jobs jobs : {2u, 4u}) {
        SCOPED_TRACE(c.name + (crc ? ", CRC" : ", hash") + ", jobs " + std::to_string(jobs));
        ExpectSame(CrawlSign(disk, "/r", rules, jobs, c.onListError), one);
      }
    }
  }
}

TEST(CrawlAndSign, TheCasesShowWhatTheyAreMeantTo) {
  // The comparison above holds for any walk broken the same way with one job
  // and many: pin down what the cases show.
  FakeFileSystem disk = Disk();
  const Outcome healthy = CrawlSign(disk, "/r", family::kHashRules, 2);
  EXPECT_FALSE(healthy.crawlError);
  EXPECT_FALSE(healthy.signError);
  EXPECT_EQ(healthy.lines.size(), 12u);  // one "Read" line per folder
  EXPECT_EQ(healthy.leftOut.front(), "x5");
  EXPECT_EQ(healthy.leftOut.back(), "k/x5");
  EXPECT_EQ(healthy.records.find("\"x5\""), std::string::npos);
  // The first file was signed before the crawl had listed every folder.
  EXPECT_GT(healthy.listedAtFirstFile, 0);
  EXPECT_LT(healthy.listedAtFirstFile, healthy.folders);

  Unreadable(disk, "/r/f1");
  disk.AddDir("/r/h/i", ListError("open /r/h/i: Permission denied"));
  const Outcome listed = CrawlSign(disk, "/r", family::kHashRules, 2);
  ASSERT_GE(listed.lines.size(), 3u);
  EXPECT_EQ(listed.lines[0], "ERROR parsing directory.  open /r/h/i: Permission denied");
  EXPECT_EQ(listed.lines[2], "ERROR - Could not sign file /r/f1 open /r/f1: Permission denied");
  const Outcome crc = CrawlSign(disk, "/r", family::kCrcRules, 2);
  EXPECT_EQ(crc.signError, "Error signing file f1");
  EXPECT_EQ(crc.lines.size(), 2u);  // the crawl's lines only
  ASSERT_EQ(crc.notes.size(), 1u);
  EXPECT_TRUE(crc.notes[0].starts_with("the signing stopped at /r/f1")) << crc.notes[0];

  disk.AddDir("/r/h/j", StatError("stat /r/h/j: Input/output error"));
  const Outcome stopped = CrawlSign(disk, "/r", family::kHashRules, 2);
  EXPECT_EQ(stopped.crawlError, "ERROR - There was an error parsing");
  // Only the crawl's lines: nothing the walk did before the crawl failed.
  for (const std::string& line : stopped.lines) {
    EXPECT_EQ(line.find("Could not sign"), std::string::npos) << line;
    EXPECT_EQ(line.find("Read "), std::string::npos) << line;
  }
  EXPECT_TRUE(stopped.notes.empty());
}

TEST(CrawlAndSign, MoreLinesThanTheWalkMayHoldWaitForTheCrawl) {
  // Over a megabyte of error lines from files that cannot be read: the walk
  // stops holding more and waits for the crawl, then writes them in order,
  // or drops them when the crawl fails after all.
  FakeFileSystem disk;
  disk.AddDir("/r");
  for (int d = 0; d < 40; ++d) {
    const std::string folder = "/r/d" + std::to_string(100 + d);
    disk.AddDir(folder);
    for (int f = 0; f < 400; ++f) {
      FakeFileSystem::File file;
      const std::string path =
          folder + "/a-file-name-long-enough-to-make-its-error-line-weigh-" + std::to_string(f);
      file.openError = "open " + path + ": Permission denied";
      disk.AddFile(path, file);
    }
  }
  const Outcome one = CrawlSign(disk, "/r", family::kHashRules, 1);
  std::size_t bytes = 0;
  for (const std::string& line : one.lines) bytes += line.size();
  ASSERT_GT(bytes, std::size_t{1} << 21);
  ExpectSame(CrawlSign(disk, "/r", family::kHashRules, 2), one);

  disk.AddDir("/r/d139", StatError("stat /r/d139: Input/output error"));
  const Outcome failedOne = CrawlSign(disk, "/r", family::kHashRules, 1);
  ASSERT_TRUE(failedOne.crawlError);
  ExpectSame(CrawlSign(disk, "/r", family::kHashRules, 2), failedOne);
}

TEST(CrawlAndSign, ASingleFileIsSignedAsBefore) {
  FakeFileSystem disk = Disk();
  for (const family::Rules& rules : {family::kCrcRules, family::kHashRules}) {
    const Outcome one = CrawlSign(disk, "/r/a/n0", rules, 1);
    const Outcome two = CrawlSign(disk, "/r/a/n0", rules, 2);
    ExpectSame(two, one);
    EXPECT_FALSE(two.signError);
    EXPECT_NE(two.records.find("\"Path\": \"/r/a/n0\""), std::string::npos);
  }
}

}  // namespace
}  // namespace quillet::treesign
