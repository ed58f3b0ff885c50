// The driver's own behaviour, seen from outside: echo, help, parser errors,
// the stops of both flows and their exit statuses.

#include "e2e/e2e_support.h"

namespace quillet::testing {
namespace {

using Args = std::vector<std::string>;

// The fixture adds nothing to EndToEnd, so each test gets its own scratch folder, and Quillet runs
// the built program with that folder as its working directory.
class Driver : public EndToEnd {};

// Asking for help is a success and not a parser error: status 0, the echo line and then the short
// help on standard output, and a note naming --help=full on standard error. The last case shows
// that -h still reaches validate's help when a global flag such as --verbose comes before the
// command.
TEST_F(Driver, HelpPrintsTheShortFormsAndExitsZero) {
  struct Case {
    Args args;
    std::string help;
  };
  const std::vector<Case> cases = {
      {{"--help"}, "Usage: quillet <command>\n\nRun \"quillet --help\" for more information.\n"},
      {{"-h"}, "Usage: quillet <command>\n\nRun \"quillet --help\" for more information.\n"},
      {{"sign", "--help"},
       "Usage: quillet sign [<paths>]\n\nCRC or HASH file or directory.\n\n"
       "Run \"quillet sign --help\" for more information.\n"},
      {{"--verbose", "validate", "-h"},
       "Usage: quillet validate [<path>]\n\nValidate a file or directory from a manifest file\n\n"
       "Run \"quillet validate --help\" for more information.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    ProcessResult r = Quillet(c.args);
    EXPECT_EQ(r.status, 0);
    // Echo rebuilds the "[binary args...]" line that the program prints first, so the help text is
    // compared byte for byte right after it.
    EXPECT_EQ(r.out, Echo(c.args) + c.help);
    // One note on standard error names the full help (Guidance.*).
    EXPECT_TRUE(r.err.starts_with("quillet: note: ") && r.err.ends_with(" --help=full\n"))
        << r.err;
  }
}

// Each parser error leaves standard output with only the echo line. Standard error gets exactly
// one "quillet: error:" line, followed by one "quillet: note:" line only when the case has a note.
TEST_F(Driver, ParserErrorsAreOneLineOnStandardErrorWithStatusOne) {
  struct Case {
    Args args;
    std::string message;
    std::string note = "";  // the explanation after the error line, if any
  };
  // The leading "?" is appended straight after a suggestion, so the note reads "did you mean
  // --hash=SHA256? Names are written exactly...".
  const std::string exactly = "? Names are written exactly, letter case and punctuation included";
  // Messages are matched verbatim, spacing included, so the empty-arguments case keeps the two
  // spaces after its comma.
  const std::vector<Case> cases = {
      {{}, "expected one of \"sign\",  \"validate\""},
      {{"sign", "--verbos"}, "unknown flag --verbos, did you mean \"--verbose\"?"},
      {{"sign", "--sorttype=zir"}, "--sorttype must be one of \"Quillet\",\"ZIR\" but got \"zir\"",
       "did you mean --sorttype=ZIR" + exactly},
      {{"validate", "--ignoreFirst=maybe"},
       "--ignoreFirst: bool value must be true, 1, yes, false, 0 or no but got \"maybe\""},
      {{"sign", "a", "b"}, "unexpected argument b"},
      // A name that differs from an allowed one only in case or punctuation.
      {{"sign", "--hash", "sha256"},
       "--hash must be one of \"MD5\",\"SHA1\",\"SHA224\",\"SHA256\",\"SHA3-224\",\"SHA3-256\","
       "\"SHA3-384\",\"SHA3-512\",\"SHA384\",\"SHA512\",\"SHA512-224\",\"SHA512-256\",\"none\" "
       "but got \"sha256\"",
       "did you mean --hash=SHA256" + exactly},
      {{"sign", "--hash=sha3_512"},
       "--hash must be one of \"MD5\",\"SHA1\",\"SHA224\",\"SHA256\",\"SHA3-224\",\"SHA3-256\","
       "\"SHA3-384\",\"SHA3-512\",\"SHA384\",\"SHA512\",\"SHA512-224\",\"SHA512-256\",\"none\" "
       "but got \"sha3_512\"",
       "did you mean --hash=SHA3-512" + exactly},
      // Not close enough to any name: no guess.
      {{"sign", "--hash=sha257"},
       "--hash must be one of \"MD5\",\"SHA1\",\"SHA224\",\"SHA256\",\"SHA3-224\",\"SHA3-256\","
       "\"SHA3-384\",\"SHA3-512\",\"SHA384\",\"SHA512\",\"SHA512-224\",\"SHA512-256\",\"none\" "
       "but got \"sha257\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ProcessResult r = Quillet(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Echo(c.args));
    // When note is empty, standard error must end right after the error line; a stray extra note
    // fails this comparison.
    EXPECT_EQ(r.err, "quillet: error: " + c.message + "\n" +
                         (c.note.empty() ? "" : "quillet: note: " + c.note + "\n"));
  }
  // The CRC names the same way.
  ProcessResult r = Quillet({"sign", "--crc=crc32"});
  // Only the note line is pinned here, found by its leading newline, because the error line's list
  // of CRC names is not written out in this test.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("\nquillet: note: did you mean --crc=CRC-32" + exactly + "\n"),
            std::string::npos)
      << r.err;
}

// The secret is given in both the "=value" and the separate-argument forms, and every run still
// fails with status 1. This checks both the echo and the error path for the raw value.
TEST_F(Driver, TheSecretNeverShowsInTheEchoOrTheErrors) {
  for (const Args& args : std::vector<Args>{
           {"sign", "--hashSecret=s3cr3t-value", "--hash=MD5", "--sorttype=bad"},
           {"sign", "--hashSecret", "s3cr3t-value", "--hash=SHA256", "--sorttype=bad"},
           {"validate", "--hashSecret", "s3cr3t-value", "--diff"}}) {
    ProcessResult r = Quillet(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.find("s3cr3t-value"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("s3cr3t-value"), std::string::npos) << r.err;
    // Requiring the mask to appear shows that the secret argument was echoed in masked form rather
    // than simply left out.
    EXPECT_NE(r.out.find("********"), std::string::npos) << r.out;
  }
}

// With neither --crc nor --hash, signing fails on the CRC path, gives status 1 and a note naming
// both options. It leaves neither manifest.txt nor output.txt in the scratch folder.
TEST_F(Driver, SignWithoutAnAlgorithmWritesNothingAndFails) {
  scratch.WriteFile("tree/a.txt", "a");
  const Args args = {"sign", scratch / "tree"};
  ProcessResult r = Quillet(args);
  EXPECT_EQ(r.out, Echo(args) + "There was an error signing.  could not find crc algorithm\n");
  EXPECT_EQ(r.err,
            "quillet: note: no algorithm was chosen: name one with --crc=NAME or --hash=NAME\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(Exists("manifest.txt"));
  EXPECT_FALSE(Exists("output.txt"));
}

// An empty --crc value does not stop the run before signing. The output shows that the hash signer
// is then asked for "none" and refuses it.
TEST_F(Driver, EmptyCrcSendsNoneToTheHashSignerWhichRefusesIt) {
  scratch.WriteFile("tree/a.txt", "a");
  const Args args = {"sign", "--crc=", scratch / "tree"};
  ProcessResult r = Quillet(args);
  EXPECT_EQ(r.out, Echo(args) + "There was an error signing.  could not find hash algorithm none\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(Exists("manifest.txt"));
}

TEST_F(Driver, SignOnAMissingPathReportsTheCrawlerError) {
  const std::string missing = scratch / "nothing-here";
  const Args args = {"sign", "--crc=CRC-32", missing};
  ProcessResult r = Quillet(args);
  // Before the crawler's error, the output prints the missing path on a line of its own; the
  // double space after "list" is part of the expected text.
  EXPECT_EQ(r.out, Echo(args) + missing + "\nThere was an error creating new list  stat " +
                       missing + ": No such file or directory\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(Exists("manifest.txt"));
}

TEST_F(Driver, ValidateStopsBeforeAnyValidator) {
  const std::string file = scratch.WriteFile("tree/a.txt", "a");
  const std::string tree = scratch / "tree";
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", "--manifest=dir.json", tree}).status, 0);
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", "--manifest=file.json", file}).status, 0);
  // The truncated JSON cannot be decoded, and errset.json is well formed but has Err set; both
  // cases must stop with "decoding manifest".
  scratch.WriteFile("broken.json", "{\"SignType\": ");
  scratch.WriteFile("errset.json", "{\"SignType\": \"file\", \"Err\": \"boom\"}");
  std::string unknownFamily = Read("dir.json");
  // 13 is the length of "\"Type\": \"CRC\"". If dir.json lacked that text, find would return npos
  // and replace would throw std::out_of_range.
  unknownFamily.replace(unknownFamily.find("\"Type\": \"CRC\""), 13, "\"Type\": \"XYZ\"");
  scratch.WriteFile("family.json", unknownFamily);

  struct Case {
    std::string name;
    Args args;
    std::string err;  // after the stamp; empty when the run ends on standard output
    std::string lastOut;
    std::string notes = "";  // standard error when the run ends on standard output
  };
  const std::vector<Case> cases = {
      {"missing path", {"validate", scratch / "gone"},
       "File or directory does not exist." + (scratch / "gone"), ""},
      {"unreadable manifest", {"validate", "--manifest=none.json", tree},
       "open none.json: No such file or directory", ""},
      {"undecodable manifest", {"validate", "--manifest=broken.json", tree}, "decoding manifest", ""},
      {"Err set", {"validate", "--manifest=errset.json", file}, "decoding manifest", ""},
      {"file manifest on a directory", {"validate", "--manifest=file.json", tree},
       "You cannot use a manifest file created on a file  to validate a directory.", ""},
      {"directory manifest on a file", {"validate", "--manifest=dir.json", file},
       "You cannot use a manifest file created on a directory to validate a file.", ""},
      {"unknown family", {"validate", "--manifest=family.json", tree}, "",
       "FAIL - Validation Not Successful\n",
       "quillet: note: the manifest names the algorithm type \"XYZ\", which is neither CRC nor "
       "HASH\nquillet: note: nothing was compared, so no diff file was written: diff.txt, if "
       "there is one, is an earlier run's\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessResult r = Quillet(c.args);
    EXPECT_EQ(r.status, 1);
    // A case either ends on standard output with the FAIL line and only notes on standard error,
    // or stops early with only the echo on standard output and a stamped stop line on standard
    // error.
    if (c.err.empty()) {
      EXPECT_EQ(r.err, c.notes);
      EXPECT_EQ(r.out, Echo(c.args) + c.lastOut);
    } else {
      EXPECT_EQ(r.out, Echo(c.args));
      // Normalized turns the leading "YYYY/MM/DD hh:mm:ss " log stamp into "<STAMP> ", and
      // rfind(..., 0) == 0 is a prefix test. ASSERT keeps the loop below from scanning unexpected
      // output.
      ASSERT_EQ(Normalized(r.err).rfind("<STAMP> " + c.err, 0), 0u) << r.err;
      EXPECT_EQ(r.err.back(), '\n');
      // One stop line; what follows it are explanations (Guidance.*).
      for (std::size_t at = r.err.find('\n') + 1; at < r.err.size();
           at = r.err.find('\n', at) + 1) {
        // 15 is the length of "quillet: note: ", so every line after the stop line must be a note.
        EXPECT_EQ(r.err.compare(at, 15, "quillet: note: "), 0) << r.err;
      }
    }
  }
}

TEST_F(Driver, PathsArriveAbsoluteAndCleaned) {
  scratch.WriteFile("tree/sub/a.txt", "123456789");
  // The relative path, with "./", "//" and "..", is resolved against the scratch working directory
  // and must reach the manifest cleaned to scratch/tree/sub.
  const Args args = {"sign", "--crc=CRC-32", "tree/./sub//../sub"};
  ProcessResult r = Quillet(args);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(Read("manifest.txt").find("\"Path\": \"" + (scratch / "tree/sub") + "\""),
            std::string::npos);
  // No path: the current folder.
  ProcessResult here = QuilletIn(scratch / "tree/sub", {"sign", "--crc=CRC-32"});
  ASSERT_EQ(here.status, 0) << here.out << here.err;
  EXPECT_NE(ReadFile(scratch / "tree/sub/manifest.txt")
                .find("\"Path\": \"" + (scratch / "tree/sub") + "\""),
            std::string::npos);
}

}  // namespace
}  // namespace quillet::testing
