// validate --json: the verdict as one JSON document, written as a whole
// with mode 0600 whenever a verdict line is printed, and replaced by one
// that names the stop when the run stops before a verdict.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace quillet::testing {
namespace {

using nlohmann::json;

// Fixture whose SetUp leaves a signed tree with manifest.txt in the scratch folder, so that a bare
// `validate` in each test compares against a recorded CRC-32 signature of two files in two
// folders.
class JsonVerdict : public EndToEnd {
 protected:
  // The sign must succeed here: every test reads manifest.txt and diff.txt by their default names,
  // which only this run produces.
  void SetUp() override {
    WriteOver(scratch / "tree/a.txt", "alpha\n");
    WriteOver(scratch / "tree/sub/b.txt", "bravo\n");
    ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", "tree"}).status, 0);
  }
  // `name` is read relative to the scratch folder; json::parse throws on a truncated or partial
  // document, so a file not written as a whole fails the test.
  json ReadJson(const std::string& name) const { return json::parse(Read(name)); }
};

TEST_F(JsonVerdict, APassingTreeSaysSoWithNoDifferences) {
  const ProcessResult r = Quillet({"validate", "--json=verdict.json", "tree"});
  ASSERT_EQ(r.status, 0) << r.err;
  const json doc = ReadJson("verdict.json");
  EXPECT_EQ(doc["verdict"], "SUCCESS");
  EXPECT_EQ(doc["passed"], true);
  EXPECT_EQ(doc["manifest"], "manifest.txt");
  EXPECT_TRUE(doc["sums"].is_null());
  EXPECT_EQ(doc["root"], scratch / "tree");
  EXPECT_EQ(doc["recordedRoot"], scratch / "tree");
  EXPECT_EQ(doc["algorithm"], (json{{"name", "CRC-32"}, {"type", "CRC"}, {"keyed", false}}));
  EXPECT_EQ(doc["diffFile"], "diff.txt");
  EXPECT_EQ(doc["diffWritten"], true);
  EXPECT_TRUE(doc["differences"].empty());
  EXPECT_TRUE(doc["notes"].empty());
  EXPECT_TRUE(doc["cause"].is_null());
  // Masking with 07777 keeps the setuid, setgid and sticky bits as well, so only exactly 0600
  // passes, not 0600 plus an extra bit.
  struct stat st {};
  ASSERT_EQ(stat((scratch / "verdict.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(JsonVerdict, AFailingTreeListsTheDiffFilesEntriesWithTheNote) {
  // Three kinds of change at once: a changed content, a removed file in a subfolder and a file in
  // a new folder.
  WriteOver(scratch / "tree/a.txt", "ALPHA\n");
  std::filesystem::remove(scratch / "tree/sub/b.txt");
  WriteOver(scratch / "tree/new/c.txt", "charlie\n");
  const ProcessResult r = Quillet({"validate", "--json=verdict.json", "tree"});
  ASSERT_EQ(r.status, 1);
  const json doc = ReadJson("verdict.json");
  EXPECT_EQ(doc["verdict"], "FAIL");
  const std::string top = scratch / "tree";
  std::vector<std::pair<std::string, std::string>> kinds;
  // The pairs are collected in document order, so the comparison below checks the order of the
  // entries as well as their kinds.
  for (const json& d : doc["differences"]) kinds.emplace_back(d["kind"], d["location"]);
  // Both folder signatures differ, the top one given in full and the subfolder as "sub", and they
  // come before the file entries.
  EXPECT_EQ(kinds,
            (std::vector<std::pair<std::string, std::string>>{{"folder signature", top},
                                                              {"folder signature", "sub"},
                                                              {"missing file", top + "/sub/b.txt"},
                                                              {"extra folder", top + "/new"},
                                                              {"changed file", top + "/a.txt"}}));
  // A missing file has a recorded value but nothing obtained, so `obtained` is null while
  // `expected` is set.
  EXPECT_TRUE(doc["differences"][2]["obtained"].is_null());
  EXPECT_FALSE(doc["differences"][2]["expected"].is_null());
  EXPECT_EQ(doc["counts"]["folder signature"], 2);
  EXPECT_EQ(doc["counts"]["changed file"], 1);
  // Counts list every kind, with 0 for kinds that did not occur, so a reader need not test for
  // absent keys.
  EXPECT_EQ(doc["counts"]["extra file"], 0);
  ASSERT_EQ(doc["notes"].size(), 1u);
  // Standard error holds exactly this one note, and its text is the same string as the document's
  // note.
  EXPECT_EQ("quillet: note: " + doc["notes"][0].get<std::string>() + "\n", r.err);
  EXPECT_EQ(doc["cause"], doc["notes"][0]);
  // The entries' own bytes are the diff file's.
  const std::string diff = Read("diff.txt");
  // Each location must appear in diff.txt followed by CRLF, so the diff file ends its lines with
  // "\r\n".
  for (const json& d : doc["differences"]) {
    EXPECT_NE(diff.find(d["location"].get<std::string>() + "\r\n"), std::string::npos);
  }
}

TEST_F(JsonVerdict, AChecksumListVerdictNamesTheListAndItsDigests) {
  WriteOver(scratch / "SUMS",
            "MD5 (tree/a.txt) = 00000000000000000000000000000000\n"
            "SHA1 (tree/gone.txt) = 0000000000000000000000000000000000000000\n");
  // With --sums and no tree, the document names the list and leaves `manifest` null.
  const ProcessResult r = Quillet({"validate", "--sums=SUMS", "--json=v.json"});
  ASSERT_EQ(r.status, 1);
  const json doc = ReadJson("v.json");
  EXPECT_EQ(doc["sums"], "SUMS");
  EXPECT_TRUE(doc["manifest"].is_null());
  // The algorithm names of the list's lines are joined with ", " in the order they appear.
  EXPECT_EQ(doc["algorithm"]["name"], "MD5, SHA1");
  ASSERT_EQ(doc["differences"].size(), 2u);
  EXPECT_EQ(doc["differences"][0], (json{{"kind", "changed file"},
                                         {"location", "tree/a.txt"},
                                         {"expected", "00000000000000000000000000000000"},
                                         {"obtained", "9f9f90dbe3e5ee1218c86b8839db1995"}}));
  // tree/gone.txt is absent from disk, so its line is reported as a missing file.
  EXPECT_EQ(doc["differences"][1]["kind"], "missing file");
  EXPECT_EQ(doc["counts"]["missing file"], 1);
}

// Every FAIL names its cause, in a note and in the document, including
// those that compared nothing; the diff file is then the earlier one.
TEST_F(JsonVerdict, EveryFailNamesItsCause) {
  std::string manifest = Read("manifest.txt");
  const std::string type = "\"Type\": \"CRC\"";
  // Without this check a missing marker would make find return npos and replace would throw
  // instead of failing plainly.
  ASSERT_NE(manifest.find(type), std::string::npos);
  WriteOver(scratch / "odd.txt",
            manifest.replace(manifest.find(type), type.size(), "\"Type\": \"SUM\""));
  struct Case {
    std::vector<std::string> args;
    std::string cause;  // the note that names it
  };
  // Each case pairs a command line with the exact note expected as its cause.
  const std::vector<Case> cases = {
      {{"validate", "--manifest=odd.txt", "--json=v.json", "tree"},
       "the manifest names the algorithm type \"SUM\", which is neither CRC nor HASH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    WriteOver(scratch / "diff.txt", "an earlier run's diff\n");
    const ProcessResult r = Quillet(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("FAIL - Validation Not Successful\n")) << r.out;
    // Standard error holds exactly two notes, the cause first, then the one that says no diff file
    // was written.
    EXPECT_EQ(r.err, "quillet: note: " + c.cause +
                         "\nquillet: note: nothing was compared, so no diff file was written: "
                         "diff.txt, if there is one, is an earlier run's\n");
    EXPECT_EQ(Read("diff.txt"), "an earlier run's diff\n");
    const json doc = ReadJson("v.json");
    EXPECT_EQ(doc["verdict"], "FAIL");
    EXPECT_EQ(doc["cause"], c.cause);
    EXPECT_EQ(doc["diffWritten"], false);
  }
}

// A run that stops before a verdict replaces the document too: an earlier
// run's SUCCESS must never be read as this run's.
TEST_F(JsonVerdict, AFatalStopReplacesTheEarlierDocumentWithTheStop) {
  ASSERT_EQ(Quillet({"validate", "--json=verdict.json", "tree"}).status, 0);
  ASSERT_EQ(ReadJson("verdict.json")["verdict"], "SUCCESS");
  // An unparseable SUMS line drives the third case's stop.
  WriteOver(scratch / "SUMS", "not a checksum line\n");
  struct Case {
    std::vector<std::string> args;
    std::string stop;  // what the stop's line ends with
  };
  const std::vector<Case> cases = {
      {{"validate", "--manifest=none.txt", "--json=verdict.json", "tree"},
       "open none.txt: No such file or directory"},
      {{"validate", "--json=verdict.json", "gone"},
       "File or directory does not exist." + (scratch / "gone")},
      {{"validate", "--sums=SUMS", "--json=verdict.json"},
       "SUMS: line 1: not a checksum line (\"<hex>  <path>\" or \"<NAME> (<path>) = <hex>\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    // Each case starts from a planted SUCCESS document, so a case passes only if its own run
    // replaced the file, not an earlier case's.
    WriteOver(scratch / "verdict.json", "{\"verdict\": \"SUCCESS\", \"passed\": true}\n");
    const ProcessResult r = Quillet(c.args);
    EXPECT_EQ(r.status, 1);
    const json doc = ReadJson("verdict.json");
    EXPECT_EQ(doc["verdict"], "STOPPED");
    EXPECT_EQ(doc["passed"], false);
    ASSERT_TRUE(doc["stopped"].is_string());
    const std::string stop = doc["stopped"];
    // Only the end is compared because the printed stop line starts with a date and time stamp.
    EXPECT_TRUE(stop.ends_with(c.stop)) << stop;
    // The stop as it was printed, date and time included.
    EXPECT_NE(r.err.find(stop + "\n"), std::string::npos) << r.err;
    EXPECT_EQ(doc["diffWritten"], false);
    EXPECT_TRUE(doc["differences"].empty());
    EXPECT_TRUE(doc["cause"].is_null());
    struct stat st {};
    ASSERT_EQ(stat((scratch / "verdict.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
}

// Memory that runs out is a stop like any other: the earlier SUCCESS is
// replaced by a STOPPED document that quotes the out-of-memory line.
TEST_F(JsonVerdict, AnOutOfMemoryStopReplacesTheEarlierDocumentToo) {
  // A limit on the address space and AddressSanitizer exclude each other, so this test skips under
  // AddressSanitizer.
  if (kUnderAddressSanitizer) {
    GTEST_SKIP() << "an address-space limit and AddressSanitizer exclude each other";
  }
  ASSERT_EQ(Quillet({"validate", "--json=verdict.json", "tree"}).status, 0);
  ASSERT_EQ(ReadJson("verdict.json")["verdict"], "SUCCESS");
  // Three million empty file entries: 9 MB of JSON, far more in memory.
  std::string manifest =
      "{\"SignType\": \"directory\", \"Algorithm\": {\"Type\": \"CRC\", "
      "\"Algorithm\": \"CRC-32\"}, \"Dir\": {\"Path\": \"" +
      (scratch / "tree") + "\", \"Files\": [{}";
  // Starting at 1 counts the "{}" already written, giving 3,000,000 entries of about 3 bytes each.
  for (int i = 1; i < 3000000; ++i) manifest += ",{}";
  manifest += "]}}";
  WriteOver(scratch / "huge.json", manifest);
  manifest.clear();
  const std::vector<std::string> args = {"validate", "--manifest=huge.json", "--json=verdict.json",
                                         "tree"};
  // The callback runs in the child only: both soft and hard RLIMIT_AS are set to 512 << 20 =
  // 536,870,912 bytes, so the limit applies to quillet and not to the test.
  const ProcessResult r = RunProcess(QUILLET_BINARY, args, scratch.path(), [] {
    const rlimit limit{512u << 20, 512u << 20};
    ::setrlimit(RLIMIT_AS, &limit);
  });
  EXPECT_EQ(r.status, 1);
  const json doc = ReadJson("verdict.json");
  EXPECT_EQ(doc["verdict"], "STOPPED");
  EXPECT_EQ(doc["passed"], false);
  ASSERT_TRUE(doc["stopped"].is_string());
  const std::string stop = doc["stopped"];
  EXPECT_TRUE(
      stop.ends_with(" Out of memory: the run needs more memory than this machine gives "
                     "it (a manifest or a tree too large?); nothing more was written."))
      << stop;
  // Standard error must hold the out-of-memory line and nothing else.
  EXPECT_EQ(r.err, stop + "\n");
  // The document still names the manifest that was being read when memory ran out.
  EXPECT_EQ(doc["manifest"], "huge.json");
}

}  // namespace
}  // namespace quillet::testing
