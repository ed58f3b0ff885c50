// Single-file validation on an in-memory disk, and the diff file's default
// name.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sigio/records.h"
#include "support/capturing_output.h"
#include "support/environment.h"
#include "support/fake_files.h"
#include "support/fake_fs.h"
#include "support/temp_dir.h"
#include "validate/expectations.h"
#include "validate/json_matches_diff.h"
#include "validate/validation.h"

namespace quillet::validate::fixture {
namespace {

using quillet::testing::CapturingOutput;
using quillet::testing::FailingOpen;
using quillet::testing::FailingRead;
using quillet::testing::ReadFailure;
using quillet::testing::TempDir;

// One row: the path given, the manifest and the file as they are now, and
// what comes out. The manifest signs /v/a.txt holding "alpha".
struct FileCase {
  // Joined with the variant and verbosity names in SCOPED_TRACE, so a failure names the row it
  // came from.
  std::string name;
  std::string given;  // the path validated
  // Applied to a fresh copy of the signed manifest before the row runs, and null leaves the
  // manifest as signed; the last row uses it to set the algorithm to NOPE.
  std::function<void(sigio::SignInfo&)> alter;
  std::optional<FakeFileSystem::File> now;  // the file at /v/a.txt now; none: as signed
  // Checked per variant by ExpectOutcome; a Fatal outcome carries the error text the row expects.
  Outcome outcome;
  // Rendered for each variant before comparison, so one list of entries serves every way of
  // signing.
  std::vector<Entry> diff;
  // Render takes the variant and the verbosity, so one list covers all ten runs of a row: five
  // variants, each quiet and verbose.
  std::vector<Line> lines;
  // A fatal stop replaces nothing: the earlier diff file stays.
  bool keepsEarlierDiff = false;
};

// Runs every row with every way of signing, quiet and verbose.
void RunFileCases(const std::vector<FileCase>& cases) {
  const Tree noFolders;  // single-file entries name no folder signature
  for (const Variant& v : Variants()) {
    // The signed manifest comes from its own file system holding "alpha", crawled in the variant's
    // order, so the state a row sets up later never affects what was signed.
    FakeFileSystem signFs;
    signFs.AddDir(kRoot);
    signFs.AddFile("/v/a.txt", Content("alpha"));
    sigio::SignInfo signed_ = testing::Crawled("/v/a.txt", signFs, v.order);
    {
      // Signing's lines go to their own capture in this scope and are dropped, so they never mix
      // with the lines a row expects.
      CapturingOutput out;
      const std::unique_ptr<family::Family> family = v.Family(v.algorithm, signFs);
      // ASSERT_EQ returns from RunFileCases when signing fails, so no row runs against a manifest
      // without signatures.
      ASSERT_EQ(treesign::SignRecord(
                    signed_, *family,
                    testing::TestEnv(out, Verbosity::Quiet, OnListError::Continue, signFs)),
                std::nullopt);
    }
    for (const FileCase& c : cases) {
      // Copied per row, so one row's alter never leaks into the next.
      sigio::SignInfo manifest = signed_;
      if (c.alter) c.alter(manifest);
      for (Verbosity verbosity : {Verbosity::Quiet, Verbosity::Verbose}) {
        SCOPED_TRACE(c.name + " / " + v.name + " / " + VerbosityName(verbosity));
        // A fresh file system for each verbosity, so a failing open or read in one run cannot
        // carry over into the other.
        FakeFileSystem fs;
        fs.AddDir(kRoot);
        fs.AddFile("/v/a.txt", c.now ? *c.now : Content("alpha"));
        TempDir scratch;
        // The diff file starts out holding stale text, so each run shows whether validation
        // emptied it or, after a fatal stop, left it alone.
        const std::string diff = scratch.WriteFile("diff.txt", kStaleDiff);
        CapturingOutput out;
        // Built from the manifest's algorithm name after alter, so the NOPE row reaches validation
        // with that name rather than the variant's own.
        const std::unique_ptr<family::Family> family = v.Family(manifest.Algorithm.Algorithm, fs);

        // The differences are kept too: the JSON verdict names the diff
        // file's entries.
        const Verdict verdict =
            ValidateFile(manifest, c.given, *family,
                         testing::TestEnv(out, verbosity, OnListError::Continue, fs), diff,
                         KeepDifferences::Yes);

        ExpectOutcome(verdict, c.outcome, v);
        // After a fatal stop the stale text must survive unchanged; otherwise the file must hold
        // exactly the rendered entries, which is nothing for a passing row.
        EXPECT_EQ(testing::ReadFile(diff), c.keepsEarlierDiff
                                               ? std::string(kStaleDiff)
                                               : Render(c.diff, v, noFolders, noFolders, diff));
        // Skipped when the stale text remains, since that text was not written for this verdict.
        if (!c.keepsEarlierDiff) ExpectJsonMatchesDiff(verdict, testing::ReadFile(diff));
        EXPECT_EQ(out.lines, Render(c.lines, v, verbosity, diff));
      }
    }
  }
}

// Wrapped for the CRC family and for verbose runs only; the hash variants print no such line in
// these rows.
const Line kCheckingWithCrc = CrcOnly(Verbose("Checking with CRC algorithm: CRC-32"));

// The unchanged row expects an empty diff file even though the file started out holding stale
// text, and no row expects more than one entry.
TEST(ValidateFile, TheDiffFileIsEmptiedFirstAndGetsOneEntryAtMost) {
  // Used twice: as the error the file system gives on open, and inside the line the row expects to
  // see printed.
  const std::string denied = "open /v/a.txt: permission denied";
  RunFileCases({
      {"unchanged",
       "/v/a.txt",
       nullptr,
       std::nullopt,
       kPass,
       {},
       {kUsingDiff, kCheckingWithCrc, Verbose("The files signature matched.")}},
      {"changed",
       "/v/a.txt",
       nullptr,
       Content("ALPHA"),
       kFail,
       {E("/v/a.txt\r\nExpected  {alpha}\nObtained  {ALPHA}\n\r\n")},
       {kUsingDiff, kCheckingWithCrc,
        Verbose(
            "The file: /v/a.txt $alg signature did not match. Wanted: {alpha}  Got:  {ALPHA}")}},
      // The path is compared before anything is read.
      {"another path",
       "/w/a.txt",
       nullptr,
       std::nullopt,
       kFail,
       {E("/v/a.txt\r\nExpected  /v/a.txt\nObtained  /w/a.txt\n\r\n")},
       {kUsingDiff,
        CrcOnly(Always("ERROR - File Name did not match. Wanted /v/a.txt got /w/a.txt")),
        HashOnly(Verbose("ERROR - File Name did not match. Wanted /v/a.txt got /w/a.txt"))}},
      {"a path that differs in letter case only",
       "/v/A.txt",
       nullptr,
       std::nullopt,
       kFail,
       {E("/v/a.txt\r\nExpected  /v/a.txt\nObtained  /v/A.txt\n\r\n")},
       {kUsingDiff,
        CrcOnly(Always("ERROR - File Name did not match. Wanted /v/a.txt got /v/A.txt")),
        HashOnly(Verbose("ERROR - File Name did not match. Wanted /v/a.txt got /v/A.txt"))}},
      // A file that could not be checked is a difference with nothing obtained.
      {"a file that cannot be opened",
       "/v/a.txt",
       nullptr,
       FailingOpen(denied),
       kFail,
       {E("/v/a.txt\r\nExpected  {alpha}\nObtained   \n\r\n")},
       {kUsingDiff, kCheckingWithCrc, Always("There was an error signing file " + denied)}},
      {"a read that fails after delivering data",
       "/v/a.txt",
       nullptr,
       FailingRead("alpha", 3, ReadFailure::WithData, "read /v/a.txt: EIO"),
       Fatal("read /v/a.txt: EIO"),
       {},
       {kUsingDiff, kCheckingWithCrc},
       true},
      {"an algorithm the family does not know",
       "/v/a.txt",
       [](sigio::SignInfo& manifest) { manifest.Algorithm.Algorithm = "NOPE"; },
       std::nullopt,
       kFail,
       {E("/v/a.txt\r\nExpected  {alpha}\nObtained   \n\r\n")},
       {kUsingDiff, CrcOnly(Always("Could not find algorithm:  NOPE")),
        HashOnly(Always("There was an error signing file could not find hash algorithm NOPE"))}},
  });
}

// Runs a test body in a fresh current folder and goes back afterwards.
class ValidateInAScratchFolder : public ::testing::Test {
 protected:
  // Saves the current folder before moving into the scratch folder, so TearDown can restore it; an
  // empty diff name resolves to diff.txt in whatever the current folder is.
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(scratch_.path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }

  TempDir scratch_;

 private:
  std::filesystem::path previous_;
};

// Runs both the single-file and the folder validation with an empty diff name, and checks that
// each one empties and writes diff.txt in the current folder.
TEST_F(ValidateInAScratchFolder, WithoutADiffFileNameTheDiffGoesToDiffTxtInTheCurrentFolder) {
  FakeFileSystem fs;
  Original().Materialize(kRoot, fs);
  // The first variant is plain CRC-32 in the default order, so the expected values below are bare
  // Crc32 calls.
  const Variant& crc = Variants()[0];
  // The tree is signed from the original contents, before the file is changed below.
  sigio::SignInfo tree = SignedTree(Original(), crc);
  sigio::SignInfo single = testing::Crawled("/v/a.txt", fs);
  CapturingOutput signLines;
  std::unique_ptr<family::Family> family = crc.Family(crc.algorithm, fs);
  ASSERT_EQ(treesign::SignRecord(
                single, *family,
                testing::TestEnv(signLines, Verbosity::Quiet, OnListError::Continue, fs)),
            std::nullopt);
  // Replaces the content only after both signatures exist, so each validation finds "ALPHA" where
  // "alpha" was signed.
  fs.AddFile("/v/a.txt", Content("ALPHA"));

  const std::string entry =
      "/v/a.txt\r\nExpected  " + Crc32("alpha") + "\nObtained  " + Crc32("ALPHA") + "\n\r\n";
  {
    CapturingOutput out;
    // Stale text is written again before each validation, so each block shows on its own that
    // diff.txt was emptied.
    scratch_.WriteFile("diff.txt", kStaleDiff);
    const Verdict verdict =
        ValidateFile(single, "/v/a.txt", *family,
                     testing::TestEnv(out, Verbosity::Verbose, OnListError::Continue, fs), "");
    EXPECT_FALSE(verdict.passed);
    EXPECT_EQ(out.lines, (std::vector<std::string>{
                             "No diff file provided, using diff.txt.",
                             "Checking with CRC algorithm: CRC-32",
                             "The file: /v/a.txt CRC-32 signature did not match. Wanted: " +
                                 Crc32("alpha") + "  Got:  " + Crc32("ALPHA"),
                         }));
    EXPECT_EQ(testing::ReadFile(scratch_ / "diff.txt"), entry);
  }
  {
    CapturingOutput out;
    scratch_.WriteFile("diff.txt", kStaleDiff);
    const Verdict verdict =
        ValidateDir(tree, kRoot, *family, RootCheck::Compare,
                    testing::TestEnv(out, Verbosity::Verbose, OnListError::Continue, fs), "");
    EXPECT_FALSE(verdict.passed);
    // Walk lines are dropped so the comparison covers only the notice about the default name and
    // the mismatch report.
    std::erase_if(out.lines, IsWalkLine);
    EXPECT_EQ(out.lines, (std::vector<std::string>{
                             "No diff file provided, using diff.txt.",
                             "There is a mismatch file in the signing process. /v/a.txt  Got " +
                                 Crc32("ALPHA") + " wanted " + Crc32("alpha"),
                             "Files did not match",
                         }));
    // The root folder's entry comes before the file's. Its obtained signature is CRC-32 over six
    // concatenated file CRCs, with "ALPHA" in place of "alpha", and its expected signature is the
    // original folder signature.
    EXPECT_EQ(testing::ReadFile(scratch_ / "diff.txt"),
              "/v\r\nExpected  " + Original().FolderSignature("", Variants()[0]) +
                  "\nObtained  " +
                  Crc32(Crc32("ALPHA") + Crc32("bravo") + Crc32("charlie") + Crc32("delta") +
                        Crc32("echo") + Crc32("foxtrot")) +
                  "\n\r\n" + entry);
  }
}

}  // namespace
}  // namespace quillet::validate::fixture
