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

TEST_F(Verdicts, TheRunsOwnFilesInsideTheTreeAreExplained) {
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", tree}).status, 0);
  // The first run writes its diff file into the tree after reading it; the
  // second finds it there.
  const Args args = {"validate", "--diff=" + tree + "/diff.txt", tree};
  ASSERT_EQ(Quillet(args).status, 0);
  ProcessResult r = Quillet(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("quillet: note: " + tree +
                       "/diff.txt is this run's diff file and lies inside the validated tree, "
                       "where it shows as an extra file; write it outside the tree\n"),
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
