// What a rank other than 0 does for the crawl and the walk: a folder's
// listing with exactly the status reads the crawl will ask for (nothing for
// what the filters leave out, so that an excluded subtree is never read),
// and a batch of signatures in the order asked, on one thread or several.

#include "mpi/worker.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "hash/family.h"
#include "support/temp_dir.h"

namespace quillet::mpi {
namespace {

namespace fs = std::filesystem;
using quillet::testing::TempDir;

TEST(ListForCrawl, ReadsWhatTheCrawlAsksForInItsOrder) {
  TempDir t;
  t.WriteFile("f/b.txt", "b");
  t.WriteFile("f/Zed.txt", "z");
  t.WriteFile("f/a.txt", "a");
  t.WriteFile("f/x.log", "left out by its extension");
  t.MakeDir("f/Sub");
  t.WriteFile("f/skip/inside.txt", "left out with its folder");
  fs::create_symlink(t / "nowhere", t / "f/dangling");
  ASSERT_EQ(::mkfifo((t / "f/pipe").c_str(), 0644), 0);
  const std::string folder = t / "f";
  const platform::FileSystem& real = platform::RealFileSystem();

  const Listed listed = ListForCrawl(
      real, inclusionexclusion::NewInclusionExclusion("", "skip/,*.log", false), folder);
  EXPECT_FALSE(listed.error);
  std::vector<std::string> names;
  for (const ListedEntry& e : listed.entries) names.push_back(e.entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "dangling", "pipe", "skip", "Sub",
                                             "x.log", "Zed.txt"}));
  for (const ListedEntry& e : listed.entries) {
    SCOPED_TRACE(e.entry.name);
    const std::string path = folder + "/" + e.entry.name;
    const bool leftOut = e.entry.name == "skip" || e.entry.name == "x.log";
    EXPECT_EQ(e.entry.isDirectory, e.entry.name == "skip" || e.entry.name == "Sub");
    EXPECT_EQ(e.follow, e.entry.name == "Sub");
    // A file its listing shows regular gets no status read: the crawl
    // dates it when it is opened.
    ASSERT_EQ(e.status.has_value(), !leftOut && !e.entry.isRegular);
    if (leftOut || e.entry.isRegular) {
      EXPECT_FALSE(e.kind);
      continue;
    }
    // The same status, and the same error text, as reading it here.
    const Result<platform::FileStatus> direct = real.Stat(path);
    ASSERT_EQ(e.status->ok(), direct.ok());
    if (direct.ok()) {
      EXPECT_EQ(e.status->value().type, direct.value().type);
      EXPECT_EQ(e.status->value().modifiedSeconds, direct.value().modifiedSeconds);
      EXPECT_EQ(e.status->value().size, direct.value().size);
    } else {
      EXPECT_EQ(e.status->error().message, direct.error().message);
    }
    // What stands there itself is looked at only for a file whose status
    // does not show a regular file.
    const bool looked = !e.entry.isDirectory &&
                        !(direct.ok() && direct.value().type == platform::FileType::Regular);
    ASSERT_EQ(e.kind.has_value(), looked);
    if (looked) {
      ASSERT_TRUE(e.kind->ok());
      EXPECT_EQ(e.kind->value().type, e.entry.name == "pipe" ? platform::EntryKind::Type::Fifo
                                                             : platform::EntryKind::Type::Link);
    }
  }
  const ListedEntry& link = listed.entries[2];
  EXPECT_EQ(link.kind->value().linkTarget, t / "nowhere");
}

TEST(ListForCrawl, AFolderThatCannotBeListedGivesTheSameError) {
  TempDir t;
  const std::string missing = t / "missing";
  const Listed listed =
      ListForCrawl(platform::RealFileSystem(),
                   inclusionexclusion::NewInclusionExclusion("", "", false), missing);
  const platform::Listing direct = platform::RealFileSystem().List(missing);
  ASSERT_TRUE(listed.error && direct.error);
  EXPECT_EQ(listed.error->message, direct.error->message);
  EXPECT_TRUE(listed.entries.empty());
}

TEST(SignFiles, GivesEachFileItsOwnSigningInTheOrderAsked) {
  TempDir t;
  std::vector<std::string> paths;
  for (int i = 0; i < 40; ++i) {
    paths.push_back(
        t.WriteFile("f" + std::to_string(i), std::string(static_cast<std::size_t>(i) * 97, 'x')));
  }
  // One that cannot be read, among them.
  fs::create_symlink("/proc/self/mem", t / "mem");
  paths.insert(paths.begin() + 17, t / "mem");
  const std::unique_ptr<family::Family> family =
      hash::MakeFamily("SHA256", "", sigio::SortOrder::Default, platform::RealFileSystem());
  for (const runenv::Jobs jobs : {1u, 3u}) {
    SCOPED_TRACE(jobs);
    const std::vector<SignedEntry> got = SignFiles(*family, paths, jobs);
    ASSERT_EQ(got.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
      SCOPED_TRACE(paths[i]);
      struct Lines final : diagnostics::Output {
        void Write(std::initializer_list<std::string_view> pieces) override {
          lines.push_back(diagnostics::JoinPieces(pieces));
        }
        std::vector<std::string> lines;
      } lines;
      const family::FileSignature direct = family->SignFile(paths[i], lines);
      EXPECT_EQ(got[i].sig.text, direct.text);
      EXPECT_EQ(got[i].sig.bytes, direct.bytes);
      ASSERT_EQ(got[i].sig.error.has_value(), direct.error.has_value());
      if (direct.error) {
        EXPECT_EQ(got[i].sig.error->message, direct.error->message);
      }
      EXPECT_EQ(got[i].lines, lines.lines);
    }
    EXPECT_TRUE(got[17].sig.error);
  }
}

}  // namespace
}  // namespace quillet::mpi
