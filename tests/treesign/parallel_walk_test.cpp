// Signing with several jobs must print, return and record exactly what one
// job does; and the pool must really work ahead, within its window, and
// drop what it started when the walk stops early.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <regex>
#include <thread>
#include <utility>

#include "family/file_stream.h"
#include "sigio/manifest.h"
#include "sigio/records.h"
#include "support/capturing_output.h"
#include "support/fake_fs.h"
#include "support/script_family.h"
#include "treesign/sign_pool.h"
#include "treesign/tree_signer.h"

namespace quillet::treesign {
namespace {

using family::FailureWithData;
using family::StreamFile;
using sigio::SignDir;
using sigio::SignFile;
using sigio::SignInfo;
using testing::CapturingOutput;
using testing::FakeFileSystem;

std::string Hex(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

std::uint64_t Fnv(std::uint64_t h, std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// Signs files by streaming them from a fake file system (FNV-1a of the
// bytes), and writes a line of its own for files whose name begins with "n",
// once the file has been read, the way the seeded CRC reports a bad seed.
class StreamingSigner final : public testing::Script {
 public:
  StreamingSigner(const platform::FileSystem& fs, FailureWithData mode) : fs_(fs), mode_(mode) {}

  family::FileSignature SignFile(const std::string& path, diagnostics::Output& fileLines) override {
    std::uint64_t h = 14695981039346656037ull;
    Result<std::int64_t> n = StreamFile(
        fs_, path, [&](std::span<const std::uint8_t> p) { h = Fnv(h, p); }, mode_);
    if (!n.ok()) return {"", 0, n.error()};
    if (path[path.rfind('/') + 1] == 'n') fileLines.Write({"Note on", path, "read"});
    return {Hex(h), n.value(), std::nullopt};
  }
  Result<std::string> SignConcat(std::string_view concat) override {
    return "D" + Hex(Fnv(1, std::span(reinterpret_cast<const std::uint8_t*>(concat.data()),
                                      concat.size())));
  }

 private:
  const platform::FileSystem& fs_;
  FailureWithData mode_;
};

std::string Content(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7) >> 3);
  return s;
}

// A tree under /r on a fake disk and its crawled record. Each entry is a
// path relative to /r; folders appear in the order of their first file.
struct Tree {
  struct Entry {
    std::string relative;
    FakeFileSystem::File file;
    bool onDisk = true;  // false: crawled, then vanished
  };

  FakeFileSystem fs;
  SignInfo info;

  explicit Tree(const std::vector<Entry>& entries) {
    info.SignType = "directory";
    info.Dir = sigio::NewSignDir();
    info.Dir.Path = "/r";
    for (const Entry& e : entries) {
      SignDir* dir = &info.Dir;
      std::size_t slash = 0;
      while ((slash = e.relative.find('/', slash)) != std::string::npos) {
        const std::string dirPath = e.relative.substr(0, slash++);
        auto& dirs = *dir->Dirs;
        auto it = std::find_if(dirs.begin(), dirs.end(),
                               [&](const SignDir& d) { return d.Path == dirPath; });
        if (it == dirs.end()) {
          SignDir sub = sigio::NewSignDir();
          sub.Path = dirPath;
          dirs.push_back(std::move(sub));
          it = dirs.end() - 1;
        }
        dir = &*it;
      }
      SignFile f;
      f.Path = e.relative.substr(e.relative.rfind('/') + 1);
      dir->Files->push_back(f);
      dir->FileCount = static_cast<std::int64_t>(dir->Files->size());
      if (e.onDisk) fs.AddFile("/r/" + e.relative, e.file);
    }
  }
};

FakeFileSystem::File Sized(std::size_t n, unsigned seed) {
  FakeFileSystem::File f;
  f.content = Content(n, seed);
  return f;
}

std::vector<Tree::Entry> Healthy() {
  std::vector<Tree::Entry> entries;
  const std::vector<std::string> places = {"", "A/", "A/B/", "A/B/C/", "D/", "D/E/"};
  unsigned seed = 0;
  for (const std::string& place : places) {
    for (int i = 0; i < 6; ++i, ++seed) {
      // Mostly small files, a few longer than one read; "n…" files add a line.
      const std::size_t size = seed == 4 ? family::kReadChunk + seed : 100 + seed * 37;
      const std::string name = (i == 2 ? "n" : "f") + std::to_string(i);
      entries.push_back({place + name, Sized(size, seed)});
    }
  }
  return entries;
}

std::vector<Tree::Entry> With(std::vector<Tree::Entry> entries, const std::string& relative,
                              const std::function<void(Tree::Entry&)>& change) {
  for (Tree::Entry& e : entries) {
    if (e.relative == relative) change(e);
  }
  return entries;
}

struct Outcome {
  std::vector<std::string> lines;
  std::optional<Error> error;
  std::string records;
};

Outcome Sign(const std::vector<Tree::Entry>& entries, const family::Rules& rules, Verbosity verbose,
             const std::string& sort, runenv::Jobs jobs) {
  Tree tree(entries);
  StreamingSigner signer(tree.fs, FailureWithData::Fatal);
  CapturingOutput out;
  Outcome o;
  o.error = testing::SignWithScript(tree.info, verbose, sort, out, signer, rules, jobs);
  static const std::regex elapsed(" - Elapsed-[0-9.]+(h|m|s|ms|µs|ns)[0-9.a-zµ]*$");
  for (const std::string& line : out.lines) {
    o.lines.push_back(std::regex_replace(line, elapsed, " - Elapsed-T"));
  }
  // Every run draws its own reference; the records must agree in all else.
  o.records = sigio::EncodeManifest(tree.info);
  const std::string& ref = tree.info.Algorithm.SigRef;
  for (std::size_t at = 0; !ref.empty() && (at = o.records.find(ref, at)) != std::string::npos;) {
    o.records.replace(at, ref.size(), "ref");
  }
  return o;
}

TEST(ParallelWalk, AnyNumberOfJobsGivesTheSameLinesErrorsAndRecords) {
  const auto noFile = [](Tree::Entry& e) { e.onDisk = false; };
  const auto failsEmpty = [](Tree::Entry& e) {
    e.file.failAt = 0;
    e.file.readError = "read: input/output error";
  };
  const auto failsWithData = [](Tree::Entry& e) {
    e.file.failAt = 50;
    e.file.failWithData = true;
  };
  const auto unopenable = [](Tree::Entry& e) { e.file.openError = "open: permission denied"; };
  struct Case {
    std::string name;
    std::vector<Tree::Entry> entries;
  };
  const std::vector<Case> cases = {
      {"healthy", Healthy()},
      {"vanished in the top folder", With(Healthy(), "f3", noFile)},
      {"vanished deep down", With(Healthy(), "A/B/f4", noFile)},
      {"vanished last", With(Healthy(), "D/E/f5", noFile)},
      {"read fails without data", With(Healthy(), "A/n2", failsEmpty)},
      {"cannot be opened", With(With(Healthy(), "A/B/C/f0", unopenable), "D/f1", noFile)},
      {"read fails after data (fatal)", With(Healthy(), "A/B/f1", failsWithData)},
      {"fatal in a long file", With(Healthy(), "A/f3",
                                    [](Tree::Entry& e) {
                                      e.file = Sized(3 * family::kReadChunk, 9);
                                      e.file.failAt = 2 * family::kReadChunk + 9;
                                      e.file.failWithData = true;
                                    })},
  };
  for (const Case& c : cases) {
    for (const family::Rules& rules : {family::kCrcRules, family::kHashRules}) {
      // The order changes only the folder signatures; verbose adds the lines.
      for (auto [verbose, sort] :
           {std::pair{Verbosity::Quiet, "Quillet"}, std::pair{Verbosity::Verbose, "ZIR"}}) {
        const Outcome one = Sign(c.entries, rules, verbose, sort, 1);
        for (runenv::Jobs jobs : {2u, 4u, 7u}) {
          SCOPED_TRACE(
              ::testing::Message()
              << c.name << ", "
              << (rules.signedLine == family::Rules::SignedLine::WithElapsedTime ? "CRC" : "hash")
              << ", " << sort << ", jobs " << jobs);
          const Outcome many = Sign(c.entries, rules, verbose, sort, jobs);
          EXPECT_EQ(many.lines, one.lines);
          ASSERT_EQ(many.error.has_value(), one.error.has_value());
          if (one.error) {
            EXPECT_EQ(many.error->message, one.error->message);
            EXPECT_EQ(many.error->IsFatal(), one.error->IsFatal());
          }
          EXPECT_EQ(many.records, one.records);
        }
      }
    }
  }
}

TEST(ParallelWalk, OneJobStillShowsEachFamilysRules) {
  // The equivalence above would also hold for a walk broken the same way
  // for every number of jobs; pin down what the one-job walk does here.
  const auto noFile = [](Tree::Entry& e) { e.onDisk = false; };
  Outcome crc =
      Sign(With(Healthy(), "A/B/f4", noFile), family::kCrcRules, Verbosity::Verbose, "", 1);
  ASSERT_TRUE(crc.error);
  EXPECT_EQ(crc.error->message, "Error parsing directory A");
  EXPECT_EQ(crc.lines.back(), "Signed File /r/A/B/f4  - Elapsed-T");
  EXPECT_NE(std::find(crc.lines.begin(), crc.lines.end(), "Note on /r/A/n2 read"), crc.lines.end());

  Outcome hash = Sign(With(Healthy(), "f3", noFile), family::kHashRules, Verbosity::Quiet, "", 1);
  ASSERT_FALSE(hash.error);
  // Every "n" file's line and the error line, in walk order.
  const std::vector<std::string> expected = {
      "Note on /r/n2 read",
      "ERROR - Could not sign file /r/f3 open /r/f3: No such file or directory",
      "Note on /r/A/n2 read",
      "Note on /r/A/B/n2 read",
      "Note on /r/A/B/C/n2 read",
      "Note on /r/D/n2 read",
      "Note on /r/D/E/n2 read"};
  EXPECT_EQ(hash.lines, expected);
}

// A signer whose files wait at a gate, recording what the pool started.
class GatedSigner final : public testing::Script {
 public:
  family::FileSignature SignFile(const std::string& path, diagnostics::Output&) override {
    const int index = std::stoi(path.substr(1));
    std::unique_lock lock(mu);
    ++started;
    maxStartedIndex = std::max(maxStartedIndex, index);
    changed.notify_all();
    if (index == 0) changed.wait_for(lock, std::chrono::seconds(20), [&] { return open; });
    return {"s" + std::to_string(index), 1, std::nullopt};
  }
  Result<std::string> SignConcat(std::string_view) override { return std::string(); }

  std::mutex mu;
  std::condition_variable changed;
  int started = 0;
  int maxStartedIndex = -1;
  bool open = false;
};

std::vector<std::string> Numbered(int n) {
  std::vector<std::string> paths;
  for (int i = 0; i < n; ++i) paths.push_back("/" + std::to_string(i));
  return paths;
}

TEST(SignPool, WorksAheadOfTheWalkButNoFurtherThanItsWindow) {
  // While file 0 is held up, the other worker signs files 1 to 7 (a window
  // of 8 counts the held file) and then must wait for the walk.
  GatedSigner signer;
  CapturingOutput out;
  {
    testing::ScriptFamily scripted(signer, family::kHashRules, sigio::SortOrder::Default);
    SignPool pool(scripted, Numbered(40), 2, 8);
    ASSERT_EQ(pool.WorkerCount(), 2u);
    {
      // Let a worker take file 0, so that the walk does not sign it itself.
      std::unique_lock lock(signer.mu);
      signer.changed.wait(lock, [&] { return signer.started >= 1; });
    }
    std::thread opener([&] {
      std::unique_lock lock(signer.mu);
      const bool filled = signer.changed.wait_for(lock, std::chrono::seconds(20),
                                                  [&] { return signer.started == 8; });
      EXPECT_TRUE(filled) << "only " << signer.started << " files were started ahead";
      // Give an unbounded pool the chance to overrun before the gate opens.
      signer.changed.wait_for(lock, std::chrono::milliseconds(100), [] { return false; });
      EXPECT_EQ(signer.maxStartedIndex, 7);
      signer.open = true;
      signer.changed.notify_all();
    });
    for (int i = 0; i < 40; ++i) {
      SignedFile done = pool.Next("/" + std::to_string(i), out);
      EXPECT_EQ(done.sig.text, "s" + std::to_string(i));
    }
    opener.join();
  }
  EXPECT_EQ(signer.started, 40);
}

// Signs "/<n>" as "s<n>" after a short, uneven pause, with a line of its own
// for every third file.
class UnevenSigner final : public testing::Script {
 public:
  family::FileSignature SignFile(const std::string& path, diagnostics::Output& fileLines) override {
    const int index = std::stoi(path.substr(1));
    std::this_thread::sleep_for(std::chrono::microseconds((index * 7919) % 300));
    if (index % 3 == 0) fileLines.Write({"line of", path});
    return {"s" + std::to_string(index), index, std::nullopt};
  }
  Result<std::string> SignConcat(std::string_view) override { return std::string(); }
};

TEST(SignPool, HandsOverEveryResultAndLineInOrderAsTheWindowTurnsOver) {
  for (auto [workers, window] :
       {std::pair{1u, 1u}, std::pair{2u, 3u}, std::pair{3u, 4u}, std::pair{4u, 64u}}) {
    SCOPED_TRACE(::testing::Message() << workers << " workers, window " << window);
    UnevenSigner signer;
    CapturingOutput out;
    testing::ScriptFamily scripted(signer, family::kHashRules, sigio::SortOrder::Default);
    SignPool pool(scripted, Numbered(300), workers, window);
    std::vector<std::string> expected;
    for (int i = 0; i < 300; ++i) {
      const std::string path = "/" + std::to_string(i);
      if (i % 3 == 0) expected.push_back("line of " + path);
      const SignedFile done = pool.Next(path, out);
      ASSERT_EQ(done.sig.text, "s" + std::to_string(i));
      ASSERT_EQ(done.sig.bytes, i);
    }
    EXPECT_EQ(out.lines, expected);
  }
}

// Reads that never end, slowly: only abandoning them lets the pool go.
class EndlessFileSystem final : public platform::FileSystem {
 public:
  mutable std::atomic<int> reads{0};
  Result<platform::FileStatus> Stat(const std::string&) const override {
    return Error::Failure("not used");
  }
  platform::Listing List(const std::string&) const override { return {}; }
  Result<std::unique_ptr<platform::InputFile>> OpenRead(const std::string& path) const override {
    if (path == "/r/a") return Error::Failure("open /r/a: gone");
    return std::unique_ptr<platform::InputFile>(new Input(reads));
  }

 private:
  class Input final : public platform::InputFile {
   public:
    explicit Input(std::atomic<int>& reads) : reads_(reads) {}
    platform::ReadResult Read(std::span<std::byte> buffer) override {
      if (++reads_ > 20000) return {0, platform::ReadResult::Status::EndOfFile, ""};
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return {buffer.size(), platform::ReadResult::Status::Ok, ""};
    }

   private:
    std::atomic<int>& reads_;
  };
};

TEST(SignPool, FilesStartedAheadAreAbandonedWhenTheWalkStops) {
  // The CRC walk stops at the first file; the endless files after it, which
  // the workers have started, must not keep the run alive.
  EndlessFileSystem fs;
  Tree tree({{"a", {}}, {"b", {}}, {"c", {}}});
  StreamingSigner signer(fs, FailureWithData::Fatal);
  CapturingOutput out;
  MaybeError err = testing::SignWithScript(tree.info, Verbosity::Quiet, "Quillet", out, signer,
                                           family::kCrcRules, 4);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "Error signing file a");
  EXPECT_LT(fs.reads.load(), 20000);
}

}  // namespace
}  // namespace quillet::treesign
