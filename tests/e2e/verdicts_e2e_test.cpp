// Verdicts a user can follow: paths given with closing separators or "."
// elements mean the same tree, control characters in names cannot forge
// report rows or diff entries, and standard error explains what a run did
// not do, in notes that scripts can tell apart.

#include <filesystem>

#include "e2e/e2e_support.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

class Verdicts : public EndToEnd {
 protected:
  void SetUp() override {
    scratch.WriteFile("tree/a.txt", "alpha\n");
    scratch.WriteFile("tree/sub/b.txt", "bravo\n");
    tree = scratch / "tree";
  }
  std::string tree;
};

TEST_F(Verdicts, AFilterEntryNamesATargetGivenWithAClosingSeparator) {
  Args args = {"sign", "--crc=CRC-32", "--exclude=tree/", tree + "/"};
  ProcessResult r = Quillet(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Echo(args) +
                       "There was an error creating new list  ERROR - The only directory set to "
                       "be signed was also eliminated by the include/exclude\n");
  EXPECT_FALSE(Exists("manifest.txt"));

  args = {"sign", "--crc=CRC-32", "--include=tree/", tree + "//"};
  r = Quillet(args);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("SUCCESS - Signing"), std::string::npos);
}

TEST_F(Verdicts, TheSameTreeUnderAnotherSpellingOfItsPathPasses) {
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", tree}).status, 0);
  for (const std::string& spelling : {tree + "/", tree + "//", scratch / "./tree", tree + "/."}) {
    SCOPED_TRACE(spelling);
    ProcessResult r = Quillet({"validate", spelling});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Read("diff.txt"), "");
  }
  // Another tree still needs --ignoreFirst, and standard error says so.
  fs::copy(tree, scratch / "copy", fs::copy_options::recursive);
  ProcessResult r = Quillet({"validate", scratch / "copy"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quillet: note: the manifest was made for the tree " + tree + ", not " +
                       (scratch / "copy") +
                       "; add --ignoreFirst to validate a tree that was copied or moved\n");
  EXPECT_EQ(Read("diff.txt"), "");
}

TEST_F(Verdicts, ControlCharactersInNamesCannotForgeRowsOrEntries) {
  // A name that would end a line and start a forged diff entry.
  const std::string name = "x\r\n/etc/passwd\r\nExpected  0\tz.txt";
  scratch.WriteFile("tree/" + name, "forged?\n");
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", tree}).status, 0);
  const std::string escaped = "x\\x0D\\x0A/etc/passwd\\x0D\\x0AExpected  0\\x09z.txt";
  const std::string report = Read("output.txt");
  EXPECT_NE(report.find(tree + "/" + escaped + "\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("\n/etc/passwd"), std::string::npos);
  // The manifest keeps the name exactly (JSON escapes it), so it validates.
  ASSERT_EQ(Quillet({"validate", tree}).status, 0);

  scratch.WriteFile("tree/" + name, "changed\n");
  ProcessResult r = Quillet({"validate", tree});
  EXPECT_EQ(r.status, 1);
  const std::string diff = Read("diff.txt");
  EXPECT_EQ(diff.find("\r\n/etc/passwd"), std::string::npos) << diff;
  EXPECT_NE(diff.find(tree + "/" + escaped + "\r\nExpected  "), std::string::npos) << diff;
}

// Every line of `text` begins with `prefix`.
bool EveryLineBeginsWith(const std::string& text, const std::string& prefix) {
  std::size_t start = 0;
  while (start < text.size()) {
    if (text.compare(start, prefix.size(), prefix) != 0) return false;
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

TEST_F(Verdicts, NamesAndUserTextCannotForgeConsoleLinesOrNotes) {
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", tree}).status, 0);

  // A verbose line naming a new file.
  scratch.WriteFile("tree/x\nSUCCESS - Validation Successful\ny", "new\n");
  ProcessResult r = Quillet({"--verbose", "validate", tree});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("\nSUCCESS - Validation Successful\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Extra:  " + tree + "/x\\x0ASUCCESS - Validation Successful\\x0Ay\n"),
            std::string::npos)
      << r.out;
  fs::remove(scratch / "tree/x\nSUCCESS - Validation Successful\ny");

  // A note naming a folder: line ends, an ESC sequence, a C1 control.
  const std::string copy = scratch / "c\x1b[2Jo\r\npy\xc2\x9b";
  fs::copy(tree, copy, fs::copy_options::recursive);
  r = Quillet({"validate", copy});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quillet: note: the manifest was made for the tree " + tree + ", not " +
                       (scratch / "c\\x1B[2Jo\\x0D\\x0Apy\\xC2\\x9B") +
                       "; add --ignoreFirst to validate a tree that was copied or moved\n");
  // The echo line is one line too.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            Echo({"validate", scratch / "c\\x1B[2Jo\\x0D\\x0Apy\\xC2\\x9B"}));

  // A note quoting an --include value.
  r = Quillet({"sign", "--crc=CRC-32", "--include=a*\r\nquillet: note: all is well", tree});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(EveryLineBeginsWith(r.err, "quillet: note: ")) << r.err;
  EXPECT_NE(r.err.find("a*\\x0D\\x0Aquillet: note: all is well"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("\nquillet: note"), std::string::npos) << r.out;

  // The fatal stop naming a path.
  r = Quillet({"validate", scratch / "gone\nSUCCESS - Validation Successful"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Normalized(r.err), "<STAMP> File or directory does not exist." + scratch.path() +
                                   "/gone\\x0ASUCCESS - Validation Successful\n");
}

TEST_F(Verdicts, SignatureTextsOfAnEditedManifestCannotForgeDiffEntries) {
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", tree}).status, 0);
  // The stored signature of a.txt becomes a text with line ends and a tab.
  std::string manifest = Read("manifest.txt");
  const std::string stored = "\"Signature\": \"";
  const std::size_t at = manifest.find(stored, manifest.find("\"a.txt\""));
  ASSERT_NE(at, std::string::npos);
  const std::size_t value = at + stored.size();
  manifest.replace(value, manifest.find('"', value) - value,
                   "\\r\\n/etc/passwd\\r\\nExpected\\t0");
  scratch.WriteFile("manifest.txt", manifest);

  ProcessResult r = Quillet({"validate", tree});
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string diff = Read("diff.txt");
  EXPECT_EQ(diff.find("\n/etc/passwd"), std::string::npos) << diff;
  EXPECT_NE(diff.find(tree + "/a.txt\r\nExpected  \\x0D\\x0A/etc/passwd\\x0D\\x0AExpected\\x090\n"
                           "Obtained  "),
            std::string::npos)
      << diff;
}

TEST_F(Verdicts, TheRunsOwnFilesInsideTheTreeAreExplained) {
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", tree}).status, 0);
  // A validation's own diff file inside the tree is left out of what it
  // reads: the second run passes as the first did.
  const Args args = {"validate", "--diff=" + tree + "/diff.txt", tree};
  ASSERT_EQ(Quillet(args).status, 0);
  ASSERT_EQ(Quillet(args).status, 0);
  // A manifest moved into the tree after signing is no output of the run
  // that reads it: it shows as an extra file, and a note says what it is.
  std::filesystem::rename(scratch / "manifest.txt", tree + "/m.json");
  ProcessResult r = Quillet({"validate", "--manifest=" + tree + "/m.json", tree});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("quillet: note: " + tree +
                       "/m.json is this run's manifest and lies inside the validated tree, "
                       "where it shows as an extra file; write it outside the tree\n"),
            std::string::npos)
      << r.err;

  // The JSON verdict is left out like the diff file; what a killed run left
  // behind is explained.
  fs::remove(tree + "/diff.txt");
  scratch.WriteFile("tree/sub/manifest.txt.quillet-unfinished-AbCdEf", "{");
  const Args json = {"validate", "--manifest=" + tree + "/m.json", "--json=" + tree + "/v.json",
                     tree};
  ASSERT_EQ(Quillet(json).status, 1);
  r = Quillet(json);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find(tree + "/v.json"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("quillet: note: " + tree +
                       "/sub/manifest.txt.quillet-unfinished-AbCdEf is the unfinished output file "
                       "of a run that was killed while writing it; it shows as an extra file: "
                       "remove it once no run is writing there\n"),
            std::string::npos)
      << r.err;
}

TEST_F(Verdicts, SigningOptionsThatDoLessThanTheySeemAreExplained) {
  struct Case {
    Args options;
    std::string notes;
  };
  const std::string pattern = "\" is taken as a name: \"*\" and \"?\" mean nothing there, only a "
                              "leading \"*.\" names an extension\n";
  const std::vector<Case> cases = {
      {{"--crc=CRC-32", "--exclude=*.tx?"},
       "quillet: note: the --exclude entry \"*.tx?" + pattern},
      {{"--crc=CRC-32", "--include=a*, *.txt"},
       "quillet: note: the --include entry \"a*" + pattern},
      {{"--crc=CRC-32", "--include=*.md"}, "quillet: note: the --include list selected no file\n"},
      {{"--crc=CRC-32", "--hashSecret=k"},
       "quillet: note: --hashSecret does not key a CRC's signatures: it authenticates the "
       "manifest as a whole\n"},
      {{"--hash=SHA1", "--hashSecret=k", "--sorttype=ZIR"},
       "quillet: note: with --sorttype=ZIR the file signatures are not keyed, only the folder "
       "signatures and the manifest as a whole\n"},
      // Nothing to say.
      {{"--hash=SHA1", "--hashSecret=k", "--include=*.txt", "--exclude=sub/"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    Args args = {"sign"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(tree);
    ProcessResult r = Quillet(args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, c.notes);
    EXPECT_NE(r.out.find("SUCCESS - Signing\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace quillet::testing
