// A run's own outputs and the tree it reads: signing and validating in
// place, outputs that would overwrite what is signed or validated, outputs
// that are no files (the null device, standard output), places that cannot
// be written.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

class OwnFiles : public EndToEnd {
 protected:
  void SetUp() override {
    WriteOver(scratch / "proj/a.txt", "a\n");
    WriteOver(scratch / "proj/sub/b.txt", "b\n");
    proj = scratch / "proj";
  }
  ProcessResult InProj(const Args& args) { return QuilletIn(proj, args); }
  std::string proj;
};

TEST_F(OwnFiles, SigningAndValidatingInPlaceAgainAndAgainPasses) {
  // Default names, a checksum list and a JSON verdict inside the tree, in
  // either family: every signing leaves its own files and the validations'
  // out, every validation of the unchanged tree passes, and the list passes
  // sha256sum -c.
  for (const Args& algorithm :
       std::vector<Args>{{"--hash=SHA256", "--sums=SHA256SUMS"}, {"--crc=CRC-32"}}) {
    SCOPED_TRACE(algorithm[0]);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      Args sign = {"sign"};
      sign.insert(sign.end(), algorithm.begin(), algorithm.end());
      sign.push_back(".");
      ProcessResult r = InProj(sign);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      if (algorithm.size() > 1) {
        EXPECT_EQ(Shell(proj, "sha256sum --quiet --strict -c SHA256SUMS").status, 0)
            << ReadFile(proj + "/SHA256SUMS");
        EXPECT_EQ(ReadFile(proj + "/SHA256SUMS").find("manifest.txt"), std::string::npos);
      }
      r = InProj({"validate", "."});
      EXPECT_EQ(r.status, 0) << r.out << r.err << ReadFile(proj + "/diff.txt");
      r = InProj({"validate", "--json=sub/v.json", "."});
      EXPECT_EQ(r.status, 0) << r.out << r.err;
    }
    const std::string manifest = ReadFile(proj + "/manifest.txt");
    EXPECT_NE(manifest.find("  \"LeftOut\": [\n"), std::string::npos) << manifest;
    for (const char* name :
         {"\"diff.txt\"", "\"manifest.txt\"", "\"output.txt\"", "\"sub/v.json\""}) {
      EXPECT_NE(manifest.find("    " + std::string(name)), std::string::npos) << name;
    }
  }
}

TEST_F(OwnFiles, ASignedTreeOutsideKeepsEveryByteOfItsManifest) {
  // Outputs outside the tree: nothing is left out and the manifest has no
  // member for it.
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", proj}).status, 0);
  EXPECT_EQ(Read("manifest.txt").find("LeftOut"), std::string::npos);
}

TEST_F(OwnFiles, OnlyTheRunsOwnPathsAreLeftOut) {
  // A file of the user's with an output's name elsewhere in the tree is signed.
  WriteOver(proj + "/sub/manifest.txt", "mine\n");
  ASSERT_EQ(InProj({"sign", "--hash=SHA256", "."}).status, 0);
  EXPECT_NE(ReadFile(proj + "/manifest.txt").find("\"Path\": \"manifest.txt\""), std::string::npos);
  // Content planted under a left-out name is no earlier output: it is read
  // as part of the tree, an extra file.
  WriteOver(proj + "/output.txt", "#!/bin/sh\nrm -rf /\n");
  const ProcessResult r = InProj({"validate", "--diff=/dev/null", "."});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.err.find("1 extra file"), std::string::npos) << r.err;
}

TEST_F(OwnFiles, AnOutputNeverOverwritesWhatTheRunSignsOrValidates) {
  WriteOver(scratch / "data.bin", "precious\n");
  WriteOver(proj + "/keep.txt", "keep\n");
  struct Row {
    Args args;
    std::string precious;  // the file that must keep its bytes
    std::string message;
  };
  const std::vector<Row> rows = {
      {{"sign", "--hash=SHA256", "--manifest=data.bin", "data.bin"},
       "data.bin",
       "--manifest names data.bin, which is the file the run signs"},
      {{"sign", "--hash=SHA256", "--output=proj/keep.txt", "proj"},
       "proj/keep.txt",
       "--output names proj/keep.txt, which lies in the tree the run signs and is no earlier "
       "report"},
      {{"sign", "--hash=SHA256", "--sums=proj/keep.txt", "proj"},
       "proj/keep.txt",
       "--sums names proj/keep.txt, which lies in the tree the run signs and is no earlier "
       "checksum list"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[2]);
    const std::string before = Read(row.precious);
    const ProcessResult r = Quillet(row.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("quillet: error: " + row.message), std::string::npos) << r.err;
    EXPECT_EQ(Read(row.precious), before);
    EXPECT_FALSE(Exists("output.txt"));
  }

  // A diff file or JSON verdict named as a file the manifest signs.
  ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "--manifest=m.json", "proj"}).status, 0);
  for (const char* option : {"--diff=proj/keep.txt", "--json=proj/keep.txt"}) {
    SCOPED_TRACE(option);
    const ProcessResult r = Quillet({"validate", "--manifest=m.json", option, "proj"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("names proj/keep.txt, which is a file the manifest signs"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Read("proj/keep.txt"), "keep\n");
    EXPECT_EQ(r.out.find("SUCCESS"), std::string::npos);
  }
}

TEST_F(OwnFiles, TheNullDeviceDiscardsAnyOutput) {
  ProcessResult r = Quillet({"sign", "--hash=SHA256", "--manifest=m.json", "--output=/dev/null",
                             "--sums=/dev/null", "proj"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(Exists("output.txt"));
  r = Quillet({"validate", "--manifest=m.json", "--diff=/dev/null", "--json=/dev/null", "proj"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("SUCCESS - Validation Successful\n"), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(OwnFiles, ADocumentOnStandardOutputIsAloneThere) {
  // --sums=- : the list alone on standard output, paths relative to the
  // current folder; the console lines on standard error.
  ProcessResult r = Quillet({"sign", "--hash=SHA256", "--manifest=m.json", "--sums=-", "proj"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  proj/a.txt\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  proj/sub/b.txt\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("SUCCESS"), std::string::npos);
  EXPECT_NE(r.err.find("SUCCESS - Signing\n"), std::string::npos) << r.err;
  WriteOver(scratch / "list", r.out);
  EXPECT_EQ(Shell(scratch.path(), "sha256sum --quiet --strict -c list").status, 0);

  // validate --sums=- reads the list from standard input.
  r = Shell(scratch.path(), std::string(QUILLET_BINARY) +
                                " validate --sums=- --hash=SHA256 --diff=/dev/null < list");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("SUCCESS - Validation Successful"), std::string::npos) << r.out;

  // --json=- and --json=/dev/stdout: the verdict alone on standard output.
  for (const char* json : {"--json=-", "--json=/dev/stdout"}) {
    SCOPED_TRACE(json);
    r = Quillet({"validate", "--manifest=m.json", json, "proj"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("{\n  \"verdict\": \"SUCCESS\"", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find("SUCCESS - Validation"), std::string::npos);
    EXPECT_NE(r.err.find("SUCCESS - Validation Successful\n"), std::string::npos) << r.err;
    struct stat st;
    ASSERT_EQ(::lstat("/dev/stdout", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
  }
}

TEST_F(OwnFiles, ADocumentOnStandardOutputCannotBeSignedWithAKey) {
  // There is no place for the signature file beside standard output. The
  // key is never read: the check comes first.
  const ProcessResult r = Quillet({"sign", "--hash=SHA256", "--sums=-",
                                   "--signingKey=no-such.key", "proj"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("quillet: error: --sums /dev/stdout is no file, so --signingKey has no "
                       "place for its signature file"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(Exists("manifest.txt"));
}

TEST_F(OwnFiles, OutputsThatCannotBeWrittenStopTheRunBeforeAnythingIsRead) {
  ::mkfifo((scratch / "fifo").c_str(), 0600);
  fs::create_directory_symlink("/tmp", scratch / "to-folder");
  fs::create_symlink("/dev/zero", scratch / "to-device");
  WriteOver(scratch / "target.txt", "t\n");
  fs::create_symlink("target.txt", scratch / "to-file");
  struct Row {
    std::string option;
    std::string fragment;  // of the error
  };
  const std::vector<Row> rows = {
      {"--output=/etc", "--output: replace /etc: a folder"},
      {"--sums=/etc", "--sums: replace /etc: a folder"},
      {"--output=no-such-folder/r.txt", "--output: create no-such-folder/r.txt: No such file"},
      {"--manifest=fifo", "--manifest: replace fifo: a named pipe (FIFO)"},
      {"--output=to-folder", "--output: replace to-folder: a link to a folder"},
      {"--manifest=to-device", "--manifest: replace to-device: a link to a device"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.option);
    const ProcessResult r = Quillet({"sign", "--hash=SHA256", row.option, "proj"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("quillet: error: " + row.fragment), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Signature"), std::string::npos);
  }
  EXPECT_FALSE(Exists("manifest.txt"));
  // A link to a regular file is replaced, its target kept.
  EXPECT_EQ(Quillet({"sign", "--hash=SHA256", "--output=to-file", "proj"}).status, 0);
  EXPECT_EQ(Read("target.txt"), "t\n");
}

}  // namespace
}  // namespace quillet::testing
