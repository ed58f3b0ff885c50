// What a signing walk tells the one who follows it, and the walk's lines
// passing a visible progress line.

#include "runenv/walk_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "progress/meter.h"
#include "progress/metered_output.h"
#include "sigio/records.h"
#include "support/capturing_output.h"
#include "support/crawled_records.h"
#include "support/script_family.h"
#include "treesign/tree_signer.h"

namespace quillet::progress {
namespace {

// The last element of a path the walk joined, whatever the separator.
std::string NameOf(const std::string& path) {
  return path.substr(path.find_last_of("/\\") + 1);
}

// Files by name: the size before signing (none: cannot be told) and the
// bytes signing reads; "bad" cannot be signed. Each signing may move a clock.
// The sizes before signing are what its file system's status tells.
class SizedSigner final : public testing::Script, public platform::FileSystem {
 public:
  struct File {
    std::optional<std::int64_t> sizeBefore;
    std::int64_t bytesRead;
  };
  std::map<std::string, File> files = {
      {"a", {5, 5}}, {"bad", {std::nullopt, 0}}, {"grew", {10, 15}}, {"c", {7, 7}}};
  std::function<void()> onSign = [] {};
  mutable int sizeQueries = 0;

  family::FileSignature SignFile(const std::string& path, diagnostics::Output&) override {
    onSign();
    const std::string name = NameOf(path);
    if (name == "bad") return {"", 0, Error::Failure("cannot read bad")};
    return {"S" + name, files.at(name).bytesRead, std::nullopt};
  }
  Result<std::string> SignConcat(std::string_view concat) override {
    return "D" + std::string(concat);
  }
  Result<platform::FileStatus> Stat(const std::string& path) const override {
    ++sizeQueries;
    const std::optional<std::int64_t> size = files.at(NameOf(path)).sizeBefore;
    if (!size) return Error::Failure("stat " + path + ": permission denied");
    return platform::FileStatus{platform::FileType::Regular, 0, *size};
  }
  platform::Listing List(const std::string&) const override { return {}; }
  Result<std::unique_ptr<platform::InputFile>> OpenRead(const std::string& path) const override {
    return Error::Failure("open " + path + ": not used");
  }
};

// root: a, bad, grew; root/sub: c. Each file dated as a crawl that read its
// status dates it, so no file's date is left to the signing.
sigio::SignInfo Tree() {
  sigio::SignInfo info = testing::CrawledTree(
      testing::CrawledDir("root", {"a", "bad", "grew"}, {testing::CrawledDir("sub", {"c"})}));
  for (sigio::SignFile& file : *info.Dir.Files) file.Date = "1/2/2024";
  for (sigio::SignFile& file : *(*info.Dir.Dirs)[0].Files) file.Date = "1/2/2024";
  return info;
}

// Lines and progress reports in the order they arrive.
class Recorder final : public diagnostics::Output, public runenv::WalkProgress {
 public:
  void Write(std::initializer_list<std::string_view> pieces) override {
    const std::string line = diagnostics::JoinPieces(pieces);
    events.push_back(line.substr(0, line.find(" file ") + 5));
  }
  void WalkStarts(std::int64_t files, std::int64_t bytes) override {
    events.push_back("start " + std::to_string(files) + " " + std::to_string(bytes));
  }
  void FileDone(std::int64_t bytes) override { events.push_back("done " + std::to_string(bytes)); }
  void WalkEnds() override { events.push_back("end"); }
  std::vector<std::string> events;
};

TEST(WalkProgress, HearsTotalsEachFileInWalkOrderAndTheEndForAnyNumberOfJobs) {
  const std::vector<std::string> want = {
      "start 4 22",  // the unreadable size counts 0; the grown file its old size
      "done 5",     "ERROR - Could not sign file", "done 0", "done 15", "done 7", "end"};
  for (runenv::Jobs jobs : {1u, 2u, 4u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    sigio::SignInfo info = Tree();
    SizedSigner signer;
    Recorder recorder;
    ASSERT_EQ(testing::SignWithScript(info, Verbosity::Quiet, "Quillet", recorder, signer,
                                      family::kHashRules, jobs, &recorder, signer),
              std::nullopt);
    EXPECT_EQ(recorder.events, want);
    EXPECT_EQ(info.Dir.Bytes, 27);
  }
}

TEST(WalkProgress, HearsTheEndAlsoWhenTheWalkStops) {
  for (runenv::Jobs jobs : {1u, 3u}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    sigio::SignInfo info = Tree();
    SizedSigner signer;
    Recorder recorder;
    const MaybeError err =
        testing::SignWithScript(info, Verbosity::Quiet, "Quillet", recorder, signer,
                                family::kCrcRules, jobs, &recorder, signer);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->message, "Error signing file bad");
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"start 4 22", "done 5", "end"}));
  }
}

TEST(WalkProgress, AWalkNobodyFollowsAsksForNoSizes) {
  sigio::SignInfo info = Tree();
  SizedSigner signer;
  testing::CapturingOutput plain;
  ASSERT_EQ(testing::SignWithScript(info, Verbosity::Quiet, "Quillet", plain, signer,
                                    family::kHashRules, 1, nullptr, signer),
            std::nullopt);
  EXPECT_EQ(signer.sizeQueries, 0);
}

class ManualClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point Now() override { return now; }
  std::chrono::steady_clock::time_point now{};
};

// Draws on a one-row screen; remembers what it showed whenever a line came.
class ScreenTerminal final : public Terminal {
 public:
  void Write(std::string_view bytes) override {
    drawings += bytes.find("files") != std::string_view::npos ? 1 : 0;
    for (char c : bytes) {
      if (c == '\r') {
        cursor = 0;
      } else {
        if (cursor >= row.size()) row.resize(cursor + 1, ' ');
        row[cursor++] = c;
      }
    }
  }
  int Columns() override { return 80; }
  std::string Shown() const { return row.substr(0, row.find_last_not_of(' ') + 1); }

  std::string row;
  std::size_t cursor = 0;
  int drawings = 0;
};

// The lines, each with what the progress row showed when it was written.
class WitnessOutput final : public diagnostics::Output {
 public:
  explicit WitnessOutput(const ScreenTerminal& screen) : screen_(screen) {}
  void Write(std::initializer_list<std::string_view> pieces) override {
    lines.push_back(diagnostics::JoinPieces(pieces));
    rowAtLine.push_back(screen_.Shown());
    cursorAtLine.push_back(screen_.cursor);
  }
  std::vector<std::string> lines;
  std::vector<std::string> rowAtLine;
  std::vector<std::size_t> cursorAtLine;

 private:
  const ScreenTerminal& screen_;
};

TEST(MeteredOutput, LinesPassUnchangedOnAnErasedRowAndNothingIsLeftAtTheEnd) {
  // Every file takes 300 ms, so the line is up when the error line comes.
  ManualClock clock;
  ScreenTerminal screen;
  Meter meter(clock, screen, std::chrono::milliseconds(200));
  WitnessOutput witness(screen);
  MeteredOutput metered(witness, meter);

  sigio::SignInfo info = Tree();
  SizedSigner signer;
  signer.onSign = [&clock] { clock.now += std::chrono::milliseconds(300); };
  ASSERT_EQ(testing::SignWithScript(info, Verbosity::Verbose, "Quillet", metered, signer,
                                    family::kHashRules, 1, &metered, signer),
            std::nullopt);

  sigio::SignInfo again = Tree();
  SizedSigner plainSigner;
  testing::CapturingOutput plain;
  ASSERT_EQ(testing::SignWithScript(again, Verbosity::Verbose, "Quillet", plain, plainSigner,
                                    family::kHashRules, 1, nullptr, plainSigner),
            std::nullopt);

  EXPECT_EQ(witness.lines, plain.lines);
  EXPECT_GE(screen.drawings, 3);
  for (std::size_t i = 0; i < witness.lines.size(); ++i) {
    SCOPED_TRACE(witness.lines[i]);
    EXPECT_EQ(witness.rowAtLine[i], "");
    EXPECT_EQ(witness.cursorAtLine[i], 0u);
  }
  EXPECT_EQ(screen.Shown(), "") << "the walk's end erases the line";
}

}  // namespace
}  // namespace quillet::progress
