// Tree validation on an in-memory disk. Every case signs the same small
// tree with a real family to make the manifest, changes the tree (or the
// manifest) and validates it, then checks the verdict, the diff file byte for
// byte and the console lines, quiet and verbose, with every way of signing
// in validate/variants.h.

#include <gtest/gtest.h>

#include <algorithm>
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

// Where and how a case validates.
struct Setup {
  std::string root = kRoot;  // where the changed tree lies and is validated
  RootCheck rootCheck = RootCheck::Compare;
  OnListError onListError = OnListError::Continue;
  std::function<void(sigio::SignInfo&)> alter;  // applied to the signed manifest
};

// The changed tree lies at `root` and is validated there.
Setup ValidatedAt(std::string root, RootCheck rootCheck = RootCheck::Compare) {
  Setup setup;
  setup.root = std::move(root);
  setup.rootCheck = rootCheck;
  return setup;
}
// A folder that cannot be listed stops the crawl.
Setup ListingErrorsStop() {
  Setup setup;
  setup.onListError = OnListError::Stop;
  return setup;
}
// The signed manifest is altered by `alter` before validating.
Setup ManifestAltered(std::function<void(sigio::SignInfo&)> alter) {
  Setup setup;
  setup.alter = std::move(alter);
  return setup;
}

// One row: where and how to validate, what changed on disk since signing,
// and what comes out.
struct DirCase {
  std::string name;
  Setup setup;
  std::vector<Change> changes;
  Outcome outcome;
  Diff diff;
  std::vector<Line> lines;
};

// Runs every row with every way of signing, quiet and verbose.
void RunDirCases(const std::vector<DirCase>& cases) {
  const Tree before = Original();
  for (const Variant& v : Variants()) {
    const sigio::SignInfo signed_ = SignedTree(before, v);
    for (const DirCase& c : cases) {
      Tree after = before;
      for (const Change& change : c.changes) change(after);
      sigio::SignInfo manifest = signed_;
      if (c.setup.alter) c.setup.alter(manifest);
      for (Verbosity verbosity : {Verbosity::Quiet, Verbosity::Verbose}) {
        SCOPED_TRACE(c.name + " / " + v.name + " / " + VerbosityName(verbosity));
        FakeFileSystem fs;
        after.Materialize(c.setup.root, fs);
        TempDir scratch;
        const std::string diff = scratch.WriteFile("diff.txt", kStaleDiff);
        CapturingOutput out;
        const std::unique_ptr<family::Family> family = v.Family(manifest.Algorithm.Algorithm, fs);

        // The differences are kept too, for the JSON verdict, which must
        // name the same entries as the diff file.
        const Verdict verdict =
            ValidateDir(manifest, c.setup.root, *family, c.setup.rootCheck,
                        testing::TestEnv(out, verbosity, c.setup.onListError, fs), diff, {},
                        KeepDifferences::Yes);

        ExpectOutcome(verdict, c.outcome, v);
        EXPECT_EQ(testing::ReadFile(diff),
                  c.diff ? Render(*c.diff, v, before, after, diff) : std::string(kStaleDiff));
        if (c.diff) {
          ExpectJsonMatchesDiff(verdict, testing::ReadFile(diff));
        } else {
          EXPECT_TRUE(verdict.differences.empty());
        }
        std::erase_if(out.lines, IsWalkLine);
        EXPECT_EQ(out.lines, Render(c.lines, v, verbosity, diff));
      }
    }
  }
}

TEST(ValidateDir, UnchangedTreesAndExcludedFilesPass) {
  RunDirCases({
      {"nothing changed", {}, {}, kPass, Entries({}), {kUsingDiff}},
      {"an excluded file changed and another appeared",
       {},
       {Write("x.log", "XRAY"), Write("D/y.log", "yankee")},
       kPass,
       Entries({}),
       {kUsingDiff}},
  });
}

TEST(ValidateDir, ChangedMissingAndExtraFiles) {
  RunDirCases({
      {"a file at the top changed",
       {},
       {Write("a.txt", "ALPHA")},
       kFail,
       Entries({Folder("/v"), E("/v/a.txt\r\nExpected  {alpha}\nObtained  {ALPHA}\n\r\n")}),
       {kUsingDiff,
        Verbose("There is a mismatch file in the signing process. /v/a.txt  Got {ALPHA} wanted "
                "{alpha}"),
        kFilesDidNotMatch}},
      {"a file two levels down changed",
       {},
       {Write("D/E/e.txt", "ECHO")},
       kFail,
       Entries({Folder("/v"), Folder("D"), Folder("D/E"),
                E("/v/D/E/e.txt\r\nExpected  {echo}\nObtained  {ECHO}\n\r\n")}),
       {kUsingDiff,
        Verbose("There is a mismatch file in the signing process. /v/D/E/e.txt  Got {ECHO} wanted "
                "{echo}"),
        kFilesDidNotMatch}},
      {"a file went missing",
       {},
       {Remove("b.txt")},
       kFail,
       Entries({Folder("/v"), E("/v/b.txt\r\nExpected  {bravo}\nObtained   \n\r\n")}),
       {kUsingDiff, Verbose("There is a missing file from the signing process. Missing:  /v/b.txt"),
        kFilesDidNotMatch}},
      {"an extra file appeared",
       {},
       {Write("D/new.txt", "november")},
       kFail,
       Entries({Folder("/v"), Folder("D"),
                E("/v/D/new.txt\r\nExpected   \nObtained  {november}\n\r\n")}),
       {kUsingDiff, Verbose("There is an extra file in the signing process. Extra:  /v/D/new.txt"),
        kFilesDidNotMatch}},
      // The walk order does not see letter case, so neither does a CRC
      // folder signature; the pairing does.
      {"a file renamed by letter case only",
       {},
       {Move("b.txt", "B.txt")},
       kFail,
       Entries({E("/v/b.txt\r\nExpected  {bravo}\nObtained   \n\r\n"),
                E("/v/B.txt\r\nExpected   \nObtained  {bravo}\n\r\n")}),
       {kUsingDiff, Verbose("There is a missing file from the signing process. Missing:  /v/b.txt"),
        Verbose("There is an extra file in the signing process. Extra:  /v/B.txt"),
        kFilesDidNotMatch}},
      // The default order concatenates file signatures in walk order; the
      // ZIR order sorts them, so swapping contents leaves its top alone.
      {"two files swapped their contents",
       {},
       {Write("a.txt", "bravo"), Write("b.txt", "alpha")},
       kFail,
       Entries({InDefaultOrderOnly(Folder("/v")),
                E("/v/a.txt\r\nExpected  {alpha}\nObtained  {bravo}\n\r\n"),
                E("/v/b.txt\r\nExpected  {bravo}\nObtained  {alpha}\n\r\n")}),
       {kUsingDiff,
        Verbose("There is a mismatch file in the signing process. /v/a.txt  Got {bravo} wanted "
                "{alpha}"),
        Verbose("There is a mismatch file in the signing process. /v/b.txt  Got {alpha} wanted "
                "{bravo}"),
        kFilesDidNotMatch}},
  });
}

TEST(ValidateDir, MissingExtraAndMovedFolders) {
  RunDirCases({
      {"a folder went missing: one entry at its location, none for its content",
       {},
       {Remove("D/E")},
       kFail,
       Entries({Folder("/v"), Folder("D"), E("/v/D/E\r\nmissing folder\r\n\r\n")}),
       {kUsingDiff, Verbose("There is a missing folder from the signing process. Missing:  /v/D/E"),
        kFilesDidNotMatch}},
      {"an extra folder appeared: one entry, none for its content",
       {},
       {Write("G/g.txt", "golf")},
       kFail,
       Entries({Folder("/v"), E("/v/G\r\nunexpected folder\r\n\r\n")}),
       {kUsingDiff, Verbose("There is an extra folder from the signing process. Extra:  /v/G"),
        kFilesDidNotMatch}},
      // An empty folder adds no file signature to the default order's
      // concatenation, but its own signature to the ZIR order's.
      {"an extra empty folder appeared",
       {},
       {AddFolder("G")},
       kFail,
       Entries({InZirOrderOnly(Folder("/v")), E("/v/G\r\nunexpected folder\r\n\r\n")}),
       {kUsingDiff, Verbose("There is an extra folder from the signing process. Extra:  /v/G"),
        kFilesDidNotMatch}},
      {"a folder moved into another: missing at the old place, unexpected at the new",
       {},
       {Move("D/E", "F/E")},
       kFail,
       Entries({Folder("/v"), Folder("D"), E("/v/D/E\r\nmissing folder\r\n\r\n"), Folder("F"),
                E("/v/F/E\r\nunexpected folder\r\n\r\n")}),
       {kUsingDiff, Verbose("There is a missing folder from the signing process. Missing:  /v/D/E"),
        Verbose("There is an extra folder from the signing process. Extra:  /v/F/E"),
        kFilesDidNotMatch}},
      {"a folder renamed by letter case only",
       {},
       {Move("F", "f")},
       kFail,
       Entries({E("/v/F\r\nmissing folder\r\n\r\n"), E("/v/f\r\nunexpected folder\r\n\r\n")}),
       {kUsingDiff, Verbose("There is a missing folder from the signing process. Missing:  /v/F"),
        Verbose("There is an extra folder from the signing process. Extra:  /v/f"),
        kFilesDidNotMatch}},
  });
}

// Reverses the top folder's files and subfolders in the manifest.
void ReverseTop(sigio::SignInfo& manifest) {
  std::reverse(manifest.Dir.Files->begin(), manifest.Dir.Files->end());
  std::reverse(manifest.Dir.Dirs->begin(), manifest.Dir.Dirs->end());
}

TEST(ValidateDir, EntriesOfOneFolderComeInAFixedOrder) {
  RunDirCases({
      // The folder's own signature; its subfolders in manifest order (a
      // paired one with its whole subtree, a missing one); extra folders;
      // its files in manifest order (changed and missing alike); extra files.
      {"every kind of difference in the top folder",
       {},
       {Remove("D"), Write("F/f.txt", "FOXTROT"), AddFolder("C"), Write("a.txt", "ALPHA"),
        Remove("b.txt"), Write("c.txt", "CHARLIE"), Write("0.txt", "zero")},
       kFail,
       Entries({Folder("/v"), E("/v/D\r\nmissing folder\r\n\r\n"), Folder("F"),
                E("/v/F/f.txt\r\nExpected  {foxtrot}\nObtained  {FOXTROT}\n\r\n"),
                E("/v/C\r\nunexpected folder\r\n\r\n"),
                E("/v/a.txt\r\nExpected  {alpha}\nObtained  {ALPHA}\n\r\n"),
                E("/v/b.txt\r\nExpected  {bravo}\nObtained   \n\r\n"),
                E("/v/c.txt\r\nExpected  {charlie}\nObtained  {CHARLIE}\n\r\n"),
                E("/v/0.txt\r\nExpected   \nObtained  {zero}\n\r\n")}),
       {kUsingDiff, Verbose("There is a missing folder from the signing process. Missing:  /v/D"),
        Verbose("There is a mismatch file in the signing process. /v/F/f.txt  Got {FOXTROT} wanted "
                "{foxtrot}"),
        Verbose("There is an extra folder from the signing process. Extra:  /v/C"),
        Verbose("There is a mismatch file in the signing process. /v/a.txt  Got {ALPHA} wanted "
                "{alpha}"),
        Verbose("There is a missing file from the signing process. Missing:  /v/b.txt"),
        Verbose("There is a mismatch file in the signing process. /v/c.txt  Got {CHARLIE} wanted "
                "{charlie}"),
        Verbose("There is an extra file in the signing process. Extra:  /v/0.txt"),
        kFilesDidNotMatch}},
      {"the manifest's order, not the order on disk",
       ManifestAltered(ReverseTop),
       {Write("a.txt", "ALPHA"), Write("c.txt", "CHARLIE"), Write("D/d.txt", "DELTA"),
        Write("F/f.txt", "FOXTROT")},
       kFail,
       Entries({Folder("/v"), Folder("F"),
                E("/v/F/f.txt\r\nExpected  {foxtrot}\nObtained  {FOXTROT}\n\r\n"), Folder("D"),
                E("/v/D/d.txt\r\nExpected  {delta}\nObtained  {DELTA}\n\r\n"),
                E("/v/c.txt\r\nExpected  {charlie}\nObtained  {CHARLIE}\n\r\n"),
                E("/v/a.txt\r\nExpected  {alpha}\nObtained  {ALPHA}\n\r\n")}),
       {kUsingDiff,
        Verbose("There is a mismatch file in the signing process. /v/F/f.txt  Got {FOXTROT} wanted "
                "{foxtrot}"),
        Verbose("There is a mismatch file in the signing process. /v/D/d.txt  Got {DELTA} wanted "
                "{delta}"),
        Verbose("There is a mismatch file in the signing process. /v/c.txt  Got {CHARLIE} wanted "
                "{charlie}"),
        Verbose("There is a mismatch file in the signing process. /v/a.txt  Got {ALPHA} wanted "
                "{alpha}"),
        kFilesDidNotMatch}},
  });
}

TEST(ValidateDir, FolderSignaturesCountWhereTheyAreCompared) {
  const auto alter = [](sigio::SignInfo& manifest) {
    manifest.Dir.Signature.Signature = "0BADF00D";
    (*manifest.Dir.Dirs)[0].Signature.Signature = "0DEADBEE";
  };
  RunDirCases({
      {"folder signatures altered in the manifest, the tree unchanged",
       ManifestAltered(alter),
       {},
       kFailWhereFoldersAreCompared,
       Entries({Folder("/v").Expecting("0BADF00D"), Folder("D").Expecting("0DEADBEE")}),
       {kUsingDiff, WhereFoldersAreCompared(kFilesDidNotMatch)}},
  });
}

TEST(ValidateDir, TheTopFoldersPath) {
  RunDirCases({
      {"another path: nothing else is compared",
       ValidatedAt("/w"),
       {Write("a.txt", "ALPHA")},
       kFail,
       Entries({}),
       {kUsingDiff, Verbose("Directory names do not match. Wanted /v got /w"), kFilesDidNotMatch}},
      {"another path, ignored",
       ValidatedAt("/w", RootCheck::Ignore),
       {},
       kPass,
       Entries({}),
       {kUsingDiff}},
      // The top folder's entry names the path the manifest recorded; files
      // are where they are now.
      {"another path, ignored, and a changed file",
       ValidatedAt("/w", RootCheck::Ignore),
       {Write("D/d.txt", "DELTA")},
       kFail,
       Entries({Folder("/v"), Folder("D"),
                E("/w/D/d.txt\r\nExpected  {delta}\nObtained  {DELTA}\n\r\n")}),
       {kUsingDiff,
        Verbose("There is a mismatch file in the signing process. /w/D/d.txt  Got {DELTA} wanted "
                "{delta}"),
        kFilesDidNotMatch}},
  });
}

TEST(ValidateDir, ATopFolderThatCannotBeReadLeavesTheDiffFileAlone) {
  const std::string denied = "open /v: permission denied";
  RunDirCases({
      {"its status cannot be read",
       {},
       {TopFolder({0, std::nullopt, "stat /v: input/output error"})},
       kFail,
       kUntouched,
       {Always("/v"), Always("stat /v: input/output error")}},
      {"it cannot be listed and listing errors stop",
       ListingErrorsStop(),
       {TopFolder({0, denied, std::nullopt})},
       kFail,
       kUntouched,
       {Always(denied), Always("ERROR parsing directory.  " + denied),
        Always("ERROR - There was an error parsing")}},
      // Kept as an empty folder that could not be read: a difference of its
      // own, and everything in it is missing.
      {"it cannot be listed and listing errors continue",
       {},
       {TopFolder({0, denied, std::nullopt})},
       kFail,
       Entries({Folder("/v").ObtainingAnEmptyFolder(), E("/v\r\nunreadable folder\r\n\r\n"),
                E("/v/D\r\nmissing folder\r\n\r\n"),
                E("/v/F\r\nmissing folder\r\n\r\n"),
                E("/v/a.txt\r\nExpected  {alpha}\nObtained   \n\r\n"),
                E("/v/b.txt\r\nExpected  {bravo}\nObtained   \n\r\n"),
                E("/v/c.txt\r\nExpected  {charlie}\nObtained   \n\r\n")}),
       {Always("ERROR parsing directory.  " + denied), Always(denied), kUsingDiff,
        Verbose("There is an unreadable folder in the signing process. Unreadable:  /v"),
        Verbose("There is a missing folder from the signing process. Missing:  /v/D"),
        Verbose("There is a missing folder from the signing process. Missing:  /v/F"),
        Verbose("There is a missing file from the signing process. Missing:  /v/a.txt"),
        Verbose("There is a missing file from the signing process. Missing:  /v/b.txt"),
        Verbose("There is a missing file from the signing process. Missing:  /v/c.txt"),
        kFilesDidNotMatch}},
  });
}

TEST(ValidateDir, AFileThatCannotBeReadNeverMatches) {
  const std::string denied = "open /v/F/f.txt: permission denied";
  const std::string broken = "read /v/a.txt: input/output error";
  // F/f.txt and its folder F with empty stored signatures.
  const auto storedEmpty = [](sigio::SignInfo& manifest) {
    sigio::SignDir& f = (*manifest.Dir.Dirs)[1];
    f.Signature.Signature = "";
    (*f.Files)[0].Signature.Signature = "";
  };
  RunDirCases({
      // A hash tree keeps going past the file; a CRC tree stops there, so
      // the folders above it stay unsigned.
      {"it cannot be opened",
       {},
       {Put("F/f.txt", FailingOpen(denied))},
       kFail,
       Entries({Unsigned("/v"), Unsigned("F"),
                E("/v/F/f.txt\r\nExpected  {foxtrot}\nObtained   \n\r\n")}),
       {HashOnly(Always("ERROR - Could not sign file /v/F/f.txt " + denied)), kUsingDiff,
        Verbose("There is a mismatch file in the signing process. /v/F/f.txt  Got  wanted "
                "{foxtrot}"),
        kFilesDidNotMatch}},
      {"it cannot be opened and its stored signatures are empty",
       ManifestAltered(storedEmpty),
       {Put("F/f.txt", FailingOpen(denied))},
       kFail,
       Entries({Unsigned("/v"), Unsigned("F").Expecting(""),
                E("/v/F/f.txt\r\nExpected  \nObtained   \n\r\n")}),
       {HashOnly(Always("ERROR - Could not sign file /v/F/f.txt " + denied)), kUsingDiff,
        Verbose("There is a mismatch file in the signing process. /v/F/f.txt  Got  wanted "),
        kFilesDidNotMatch}},
      // The first file of the CRC walk: nothing after it is signed, so
      // every later file and folder is reported too.
      {"its first read fails without data",
       {},
       {Put("a.txt", FailingRead("alpha", 0, ReadFailure::WithoutData, broken))},
       kFail,
       Entries({Unsigned("/v"), Unsigned("D"), Unsigned("D/E"),
                CrcOnly(E("/v/D/E/e.txt\r\nExpected  {echo}\nObtained   \n\r\n")),
                CrcOnly(E("/v/D/d.txt\r\nExpected  {delta}\nObtained   \n\r\n")), Unsigned("F"),
                CrcOnly(E("/v/F/f.txt\r\nExpected  {foxtrot}\nObtained   \n\r\n")),
                E("/v/a.txt\r\nExpected  {alpha}\nObtained   \n\r\n"),
                CrcOnly(E("/v/b.txt\r\nExpected  {bravo}\nObtained   \n\r\n")),
                CrcOnly(E("/v/c.txt\r\nExpected  {charlie}\nObtained   \n\r\n"))}),
       {HashOnly(Always("ERROR - Could not sign file /v/a.txt " + broken)), kUsingDiff,
        CrcOnly(Verbose("There is a mismatch file in the signing process. /v/D/E/e.txt  Got  "
                        "wanted {echo}")),
        CrcOnly(Verbose("There is a mismatch file in the signing process. /v/D/d.txt  Got  "
                        "wanted {delta}")),
        CrcOnly(Verbose("There is a mismatch file in the signing process. /v/F/f.txt  Got  "
                        "wanted {foxtrot}")),
        Verbose("There is a mismatch file in the signing process. /v/a.txt  Got  wanted {alpha}"),
        CrcOnly(Verbose(
            "There is a mismatch file in the signing process. /v/b.txt  Got  wanted {bravo}")),
        CrcOnly(Verbose("There is a mismatch file in the signing process. /v/c.txt  Got  "
                        "wanted {charlie}")),
        kFilesDidNotMatch}},
      // Bytes already went into the signature: the run stops before the
      // diff file is opened.
      {"a read fails after delivering data",
       {},
       {Put("D/d.txt", FailingRead("delta", 2, ReadFailure::WithData, "read /v/D/d.txt: EIO"))},
       Fatal("read /v/D/d.txt: EIO"),
       kUntouched,
       {}},
  });
}

}  // namespace
}  // namespace quillet::validate::fixture
