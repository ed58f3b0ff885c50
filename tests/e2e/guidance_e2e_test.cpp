// What a newcomer is told on standard error when a run cannot do what was
// asked, or did it with what is likely the wrong key: where the full help
// is, what a single-letter option should have been, where a missing
// manifest was looked for and how one is made, and that a key is likely
// wrong. Standard output keeps its bytes in every case.

#include <regex>

#include "e2e/e2e_support.h"

namespace quillet::testing {
namespace {

using Args = std::vector<std::string>;

class Guidance : public EndToEnd {
 protected:
  void SetUp() override {
    scratch.WriteFile("tree/a.txt", "alpha\n");
    scratch.WriteFile("tree/b.txt", "bravo\n");
    scratch.WriteFile("tree/sub/c.txt", "charlie\n");
    tree = scratch / "tree";
  }
  std::string tree;
};

TEST_F(Guidance, TheShortHelpKeepsItsLinesAndNamesTheFullHelp) {
  struct Case {
    Args args;
    std::string help;  // on standard output, after the echo line
    std::string note;
  };
  const std::vector<Case> cases = {
      {{"--help"},
       "Usage: quillet <command>\n\nRun \"quillet --help\" for more information.\n",
       "every command's options, with defaults, allowed values and examples: quillet "
       "--help=full"},
      {{"sign", "--help"},
       "Usage: quillet sign [<paths>]\n\nCRC or HASH file or directory.\n\n"
       "Run \"quillet sign --help\" for more information.\n",
       "its options, with defaults, allowed values and examples: quillet sign --help=full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const ProcessResult r = Quillet(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Echo(c.args) + c.help);
    EXPECT_EQ(r.err, "quillet: note: " + c.note + "\n");
  }

  // The form the note names prints every option of the command with its
  // default and allowed values, and examples, and nothing on standard error.
  const ProcessResult full = Quillet({"sign", "--help=full"});
  EXPECT_EQ(full.status, 0);
  EXPECT_EQ(full.err, "");
  for (const char* line : {"\nCRC or HASH file or directory.\n", "\n  --sumsFormat=FORMAT",
                           "or bsd (tagged); FORMAT is one of gnu, bsd [gnu]\n", "\n  --jobs=N ",
                           "\n  quillet sign --hash=SHA256 /srv/data\n", "CRC64_XZ"}) {
    EXPECT_NE(full.out.find(line), std::string::npos) << line << "\n" << full.out;
  }
  EXPECT_EQ(full.out.find("--diff="), std::string::npos) << "a validate option";
}

TEST_F(Guidance, ASingleLetterOptionIsAnsweredWithWhatExists) {
  struct Case {
    Args args;
    std::string error;
    std::string note;
  };
  const std::string onlyH = " is not an option: the only short option is -h (help)";
  const std::string listed = " Every option is listed by --help=full";
  const std::vector<Case> cases = {
      {{"-v", "sign", tree},
       "unknown flag -v",
       "-v" + onlyH + "; did you mean --verbose?" + listed},
      {{"sign", "-q", tree},
       "unknown flag -q",
       "-q: there is no quiet mode; without --verbose a run prints only the command line, "
       "errors and its final lines on standard output, and notes like this one on standard "
       "error"},
      {{"validate", "-d", "x.txt"},
       "unknown flag -d",
       "-d" + onlyH + "; did you mean --diff?" + listed},
      {{"sign", "-m", "m.json"},
       "unknown flag -m",
       "-m" + onlyH + "; did you mean --manifest?" + listed},
      {{"-x"}, "unknown flag -x", "-x" + onlyH + "." + listed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const ProcessResult r = Quillet(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Echo(c.args));
    EXPECT_EQ(r.err, "quillet: error: " + c.error + "\nquillet: note: " + c.note + "\n");
  }
}

TEST_F(Guidance, AMissingManifestSaysWhereItWasLookedForAndHowOneIsMade) {
  // A manifest inside the tree and one beside it, neither where validate looks.
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", "--manifest=tree/manifest.txt", tree}).status, 0);
  scratch.WriteFile("manifest.txt.bak", "");
  scratch.MakeDir("elsewhere");
  scratch.WriteFile("beside/manifest.txt", "{}");
  scratch.MakeDir("beside/tree");

  const std::string stop = "open manifest.txt: No such file or directory\n";
  const std::string looked = "quillet: note: no manifest at " + scratch / "elsewhere" +
                             "/manifest.txt: validate compares a tree with the manifest that "
                             "signing it wrote\n"
                             "quillet: note: sign the tree first (quillet sign --hash=SHA256 "
                             "PATH writes manifest.txt in the current folder), or name the "
                             "manifest with --manifest=FILE\n";
  struct Case {
    std::string name;
    std::string target;
    std::string found;  // the note naming a manifest found, if any
  };
  const std::vector<Case> cases = {
      {"inside the tree", tree,
       "quillet: note: a manifest.txt lies at " + tree +
           "/manifest.txt: to validate against it, add --manifest=" + tree + "/manifest.txt\n"},
      {"beside the tree", scratch / "beside/tree",
       "quillet: note: a manifest.txt lies at " + scratch / "beside" +
           "/manifest.txt: to validate against it, add --manifest=" + scratch / "beside" +
           "/manifest.txt\n"},
      {"none near", scratch / "elsewhere", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Args args = {"validate", "--json=" + scratch / "verdict.json", c.target};
    const ProcessResult r = QuilletIn(scratch / "elsewhere", args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Echo(args));
    EXPECT_EQ(Normalized(r.err), "<STAMP> " + stop + looked + c.found);
    // The stopped verdict carries the same notes.
    EXPECT_NE(Read("verdict.json").find("sign the tree first"), std::string::npos);
  }

  // A manifest that is there but cannot be read is another matter: no word
  // of signing first.
  scratch.MakeDir("odd/manifest.txt");
  const ProcessResult r = QuilletIn(scratch / "odd", {"validate", tree});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("note:"), std::string::npos) << r.err;
}

// Takes the authentication member out of a manifest: one made before
// manifests were authenticated.
void StripAuthentication(const std::string& manifest) {
  std::string text = ReadFile(manifest);
  const std::size_t at = text.find("\n  \"Authentication\": ");
  ASSERT_NE(at, std::string::npos);
  text.erase(at, text.find('\n', at + 1) - at);
  WriteOver(manifest, text);
}

// A keyed manifest is authenticated as a whole, so another key stops at its
// authentication; what is compared past that with another key is a manifest
// from before authentication, accepted knowingly.
TEST_F(Guidance, AKeyThatMakesMostKeyedSignaturesDifferIsNamedAsLikelyWrong) {
  const std::string key = "--hashSecret=the right key";
  const std::string wrong = "--hashSecret=another key";
  struct Case {
    std::string name;
    std::string sort;
    std::string validateKey;
    bool changeOneFile;
    std::string note;  // the wrong-key note expected, or "" for none
  };
  const std::string likely =
      ": unless that much changed, the key given is likely not the one the manifest was made "
      "with";
  const std::vector<Case> cases = {
      // Default order: the key makes every file signature.
      {"wrong key", "Quillet", wrong, false,
       "3 of the 3 signatures made with the key differ" + likely},
      // ZIR order: files are digested unkeyed, the folders' signatures keyed.
      {"wrong key, ZIR", "ZIR", wrong, false,
       "2 of the 2 signatures made with the key differ" + likely},
      {"right key, one file changed", "Quillet", key, true, ""},
      {"right key, one file changed, ZIR", "ZIR", key, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scratch.WriteFile("tree/a.txt", "alpha\n");
    ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "--sorttype=" + c.sort, key, tree}).status, 0);
    StripAuthentication(scratch / "manifest.txt");
    if (c.changeOneFile) scratch.WriteFile("tree/a.txt", "ALPHA\n");
    const ProcessResult r =
        Quillet({"validate", "--acceptUnauthenticated", c.validateKey, tree});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1),
              "FAIL - Validation Not Successful\n");
    const bool noted = r.err.find("key given is likely not") != std::string::npos;
    EXPECT_EQ(noted, !c.note.empty()) << r.err;
    if (!c.note.empty()) {
      EXPECT_NE(r.err.find("\nquillet: note: " + c.note + "\n"), std::string::npos) << r.err;
    }
  }

  // A single file signed with a key and checked with another.
  const std::string file = tree + "/a.txt";
  ASSERT_EQ(Quillet({"sign", "--hash=SHA256", key, file}).status, 0);
  StripAuthentication(scratch / "manifest.txt");
  const ProcessResult r = Quillet({"validate", "--acceptUnauthenticated", wrong, file});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("quillet: note: the one signature made with the key differs" + likely),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace quillet::testing
