/*
 * Tests the report that CreateOutput writes for a run. The helpers build SignInfo values: one
 * file, or a tree of folders with files and fixed dates. The fixture sets a fixed time zone,
 * writes the report to a file in a temporary folder, and reads it back. It checks that the local
 * and UTC stamps fall within the seconds the call took, then replaces them so the whole text can
 * be compared exactly. The cases cover the header for each algorithm, the file rows of a tree in
 * pre-order, empty folders, wide signature columns, overwriting, file mode, and failures to open
 * or to write.
 */
#include "output/report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/fs.h"
#include "support/temp_dir.h"
#include "util/timefmt.h"

namespace quillet::output {
namespace {

using sigio::SignDir;
using sigio::SignFile;
using sigio::SignInfo;

// Every row gets the same date and time, so only the path, the byte count and the signature vary
// between rows of the expected tables.
SignFile File(std::string path, std::int64_t bytes, std::string signature) {
  SignFile f;
  f.Path = std::move(path);
  f.Bytes = bytes;
  f.Date = "3/7/2024";
  f.Time = "09:05:00";
  f.Signature.Signature = std::move(signature);
  return f;
}

// The path of a nested folder is written from the run's root, not from its parent: Dir("sub/deep")
// inside Dir("sub") shows up as /r/sub/deep/c.
SignDir Dir(std::string path, std::vector<SignFile> files, std::vector<SignDir> dirs) {
  SignDir d = sigio::NewSignDir();
  d.Path = std::move(path);
  d.Files = std::move(files);
  d.Dirs = std::move(dirs);
  return d;
}

SignInfo SingleFileRun() {
  SignInfo info;
  info.SignType = "file";
  info.File = File("/data/in.bin", 1234, "CBF43926");
  info.Algorithm.Algorithm = "CRC-32";
  info.Algorithm.SASSeed = "1D0F";  // recorded, but only a SAS run shows it
  info.Sort = "Quillet";
  return info;
}

// The report's fixed heading and rule lines with the usual 8-character
// signatures: columns of 12, 10, 13 and 11 characters.
const std::string kTableHead =
    "Date        Time      Bytes        Signature  Filename\n"
    "----------  --------  -----------  --------   --------\n";

// The line endings are mixed on purpose: header lines end in "\n", blocks are separated by
// "\r\n\r\n", and in this single-file summary only the Bytes and Meta lines end in "\r\n".
const std::string kSingleFileReport =
    "Brevant:     /data/in.bin\n"
    "Date:        <STAMP>\n"
    "UTC Date:    <STAMP>\n"
    "Type:        file\n"
    "Algorithm:   CRC-32\n"
    "SasSeed:     \n"
    "Include:     \n"
    "Exclude:     \n"
    "\r\n\r\n" +
    kTableHead +
    "3/7/2024    09:05:00  1234         CBF43926   /data/in.bin\n"
    "\r\n\r\n"
    "Summary of /data/in.bin\r\n"
    "     Directories:  =    0\n"
    "     Files:        =    1\n"
    "     Bytes:        =    1234\r\n"
    "     Meta :        =    CBF43926\r\n";

class ReportTest : public ::testing::Test {
 protected:
  // A zone 5:30 east of UTC, so that a swap of local time and UTC shows.
  void SetUp() override {
    // The caller's TZ is saved so TearDown can put it back. tzset makes the C library read TZ
    // again; without it, ToLocal would keep the zone it had already loaded.
    if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
    ::setenv("TZ", "QST-5:30", 1);
    ::tzset();
  }
  // If there was no TZ before, it is unset rather than left as the test zone, so later tests see
  // the same environment as before.
  void TearDown() override {
    if (savedTz_) {
      ::setenv("TZ", savedTz_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

  // Writes the report of `info` and returns it with both dates checked and
  // replaced by "<STAMP>".
  std::string Report(const SignInfo& info) {
    // The clock is read before and after the call so the stamp may be any second in between; a
    // write that crosses a second boundary still passes.
    const std::int64_t before = platform::Now().seconds;
    const MaybeError err = CreateOutput(path_, info);
    const std::int64_t after = platform::Now().seconds;
    EXPECT_FALSE(err.has_value()) << err->message;
    return ReplaceStamps(testing::ReadFile(path_), before, after);
  }

  // The header block alone (up to the first block separator).
  std::string Header(const SignInfo& info) {
    const std::string report = Report(info);
    // If there is no separator, find gives npos and substr returns the whole report.
    return report.substr(0, report.find("\r\n\r\n"));
  }

  // Checks that the second and third lines carry the local and the UTC time
  // of a moment within [before, after], and replaces both by "<STAMP>".
  static std::string ReplaceStamps(std::string report, std::int64_t before, std::int64_t after) {
    struct Stamp {
      const char* label;
      platform::CivilTime (*convert)(std::int64_t);
    };
    const Stamp stamps[] = {{"Date:", platform::ToLocal}, {"UTC Date:", platform::ToUtc}};
    for (const Stamp& stamp : stamps) {
      // The leading "\n" ties the match to the start of a line, so the "Date:" pattern cannot
      // match inside the "UTC Date:" line.
      const std::regex line(std::string("\n") + stamp.label +
                            " + (\\d\\d-\\d\\d-\\d{4} \\d\\d:\\d\\d:\\d\\d)\n");
      std::smatch match;
      if (!std::regex_search(report, match, line)) {
        ADD_FAILURE() << "no " << stamp.label << " line in:\n" << report;
        // A missing line is reported, and the report is left unchanged, so the whole-text
        // comparison fails too.
        continue;
      }
      bool inWindow = false;
      // Each second of the window is tried; for example, before=100 and after=101 accepts the
      // stamp of either second, formatted in the zone this stamp uses.
      for (std::int64_t s = before; s <= after; ++s) {
        inWindow = inWindow || match[1].str() == timefmt::ReportStamp(stamp.convert(s));
      }
      EXPECT_TRUE(inWindow) << stamp.label << " " << match[1].str();
      // Only the captured stamp is replaced, so the label and its padding stay in the text and are
      // compared.
      report.replace(static_cast<std::size_t>(match.position(1)),
                     static_cast<std::size_t>(match.length(1)), "<STAMP>");
    }
    return report;
  }

  std::optional<std::string> savedTz_;
  testing::TempDir dir_;
  // Members are initialised in the order they are declared, so dir_ already exists when path_ is
  // built from it.
  std::string path_ = dir_ / "output.txt";
};

TEST_F(ReportTest, SingleFileRun) {
  EXPECT_EQ(Report(SingleFileRun()), kSingleFileReport);
}

TEST_F(ReportTest, HeaderDependsOnAlgorithm) {
  struct Case {
    const char* algorithm;
    bool usedSecret;
    std::string expected;
  };
  // Labels are 12 wide without the secret line, 17 wide with it.
  const std::vector<Case> cases = {
      {"CRC-16/SAS", false,
       "Brevant:     /data/in.bin\nDate:        <STAMP>\nUTC Date:    <STAMP>\n"
       "Type:        file\nAlgorithm:   CRC-16/SAS\nSasSeed:     1D0F\n"
       "Include:     *.txt\nExclude:     tmp\n"},
      {"crc-16/sas", false,
       "Brevant:     /data/in.bin\nDate:        <STAMP>\nUTC Date:    <STAMP>\n"
       "Type:        file\nAlgorithm:   crc-16/sas\nSasSeed:     \n"
       "Include:     *.txt\nExclude:     tmp\n"},
      {"SHA-256", false,
       "Brevant:          /data/in.bin\nDate:             <STAMP>\nUTC Date:         <STAMP>\n"
       "Type:             file\nAlgorithm:        SHA-256\nSasSeed:          \n"
       "HashSecretUsed:   false\nInclude:          *.txt\nExclude:          tmp\n"},
      {"SHA3-512", true,
       "Brevant:          /data/in.bin\nDate:             <STAMP>\nUTC Date:         <STAMP>\n"
       "Type:             file\nAlgorithm:        SHA3-512\nSasSeed:          \n"
       "HashSecretUsed:   true\nInclude:          *.txt\nExclude:          tmp\n"},
  };
  // Only the algorithm and the secret flag change from case to case. The seed shows only for the
  // exact "CRC-16/SAS", so the lowercase spelling shows an empty seed. The HashSecretUsed line
  // appears only in the two SHA cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.algorithm);
    SignInfo info = SingleFileRun();
    info.Algorithm.Algorithm = c.algorithm;
    info.Algorithm.UsedSecret = c.usedSecret;
    info.Include = "*.txt";
    info.Exclude = "tmp";
    EXPECT_EQ(Header(info), c.expected);
  }
}

TEST_F(ReportTest, DirectoryRunListsFilesInPreOrder) {
  SignInfo info;
  info.SignType = "directory";
  info.Algorithm.Algorithm = "CRC-32";
  // The literal is split after "\xB8" because a hex escape keeps taking hex digits: "\xB8de" would
  // be read as one escape.
  info.Dir = Dir("/r",
                 {File("top.txt", 5, "0000000A"), File("\xC3\xBCnic\xC3\xB8"
                                                       "de-\xE6\x97\xA5\xE6\x9C\xAC.txt",
                                                       123456, "0000000B")},
                 {Dir("sub", {File("b.bin", 7, "0000000C")},
                      {Dir("sub/deep", {File("c", 0, "0000000D")}, {})}),
                  Dir("zz", {File("d", 42, "0000000E")}, {})});
  // The totals agree with the tree: four folders (/r, sub, sub/deep, zz), five files, and
  // 5+123456+7+0+42 = 123510 bytes.
  info.Dir.TotalDirCount = 4;
  info.Dir.TotalFileCount = 5;
  info.Dir.Bytes = 123510;
  info.Dir.Signature.Signature = "89ABCDEF";

  const std::string expected =
      "Brevant:     /r\n"
      "Date:        <STAMP>\n"
      "UTC Date:    <STAMP>\n"
      "Type:        directory\n"
      "Algorithm:   CRC-32\n"
      "SasSeed:     \n"
      "Include:     \n"
      "Exclude:     \n"
      "\r\n\r\n" +
      kTableHead +
      "3/7/2024    09:05:00  5            0000000A   /r/top.txt\n"
      "3/7/2024    09:05:00  123456       0000000B   /r/\xC3\xBCnic\xC3\xB8"
      "de-\xE6\x97\xA5\xE6\x9C\xAC.txt\n"
      "3/7/2024    09:05:00  7            0000000C   /r/sub/b.bin\n"
      "3/7/2024    09:05:00  0            0000000D   /r/sub/deep/c\n"
      "3/7/2024    09:05:00  42           0000000E   /r/zz/d\n"
      "\r\n\r\n"
      "Summary of /r\r\n"
      "     Directories:  =    4\r\n"
      "     Files:        =    5\r\n"
      "     Bytes:        =    123510\r\n"
      "     Meta :        =    89ABCDEF\r\n";
  // The rows come out as the root's files, then sub, then sub/deep, then zz. Each path is joined
  // to the root, and the UTF-8 name passes through byte for byte.
  EXPECT_EQ(Report(info), expected);
}

TEST_F(ReportTest, DirectoryWithoutFiles) {
  SignInfo info;
  info.SignType = "directory";
  info.Algorithm.Algorithm = "CRC-64/XZ";
  info.Dir = Dir("/empty", {}, {Dir("a", {}, {}), Dir("b", {}, {})});
  // Resetting the last folder's Files and Dirs shows that the optional lists may be empty rather
  // than merely empty vectors.
  info.Dir.Dirs->back().Files.reset();  // an absent list is as good as an empty one
  info.Dir.Dirs->back().Dirs.reset();
  info.Dir.TotalDirCount = 3;
  info.Dir.Signature.Signature = "0000000000000000";

  const std::string report = Report(info);
  const std::string afterHeader = report.substr(report.find("\r\n\r\n") + 4);
  // With no rows, the table keeps its usual widths even though the top signature has 16
  // characters; that signature appears only in the summary, and Files and Bytes print 0 because
  // they were left unset.
  EXPECT_EQ(afterHeader, kTableHead +
                             "\r\n\r\n"
                             "Summary of /empty\r\n"
                             "     Directories:  =    3\r\n"
                             "     Files:        =    0\r\n"
                             "     Bytes:        =    0\r\n"
                             "     Meta :        =    0000000000000000\r\n");
}

TEST_F(ReportTest, LongSignaturesWidenOnlyTheirColumn) {
  const std::string sigA = std::string(64, 'a') + std::string(64, 'b');
  const std::string sigB = std::string(64, 'c') + std::string(64, 'd');
  const std::string top = std::string(64, 'E') + std::string(64, 'F');
  SignInfo info;
  info.SignType = "directory";
  info.Sort = "ZIR";
  info.Algorithm.Algorithm = "SHA-512";
  info.Algorithm.UsedSecret = true;
  info.Dir = Dir("/home/u/tree", {File("one", 1, sigA)}, {Dir("s", {File("two", 22, sigB)}, {})});
  info.Dir.TotalDirCount = 2;
  info.Dir.TotalFileCount = 2;
  info.Dir.Bytes = 23;
  info.Dir.Signature.Signature = top;

  // The Signature column is 130 wide: the signature plus the padding.
  const std::string pad130 = std::string(130 - 9, ' ');
  // The "Signature" heading is 9 characters and its rule is 8, so they get 121 and 122 spaces of
  // padding. Each 128-character signature is followed by two spaces, and the other columns keep
  // their widths.
  const std::string expected =
      "Brevant:          /home/u/tree\n"
      "Date:             <STAMP>\n"
      "UTC Date:         <STAMP>\n"
      "Type:             directory\n"
      "Algorithm:        SHA-512\n"
      "SasSeed:          \n"
      "HashSecretUsed:   true\n"
      "Include:          \n"
      "Exclude:          \n"
      "\r\n\r\n"
      "Date        Time      Bytes        Signature" +
      pad130 +
      "Filename\n"
      "----------  --------  -----------  --------" +
      std::string(130 - 8, ' ') +
      "--------\n"
      "3/7/2024    09:05:00  1            " +
      sigA +
      "  /home/u/tree/one\n"
      "3/7/2024    09:05:00  22           " +
      sigB +
      "  /home/u/tree/s/two\n"
      "\r\n\r\n"
      "Summary of /home/u/tree\r\n"
      "     Directories:  =    2\r\n"
      "     Files:        =    2\r\n"
      "     Bytes:        =    23\r\n"
      "     Meta :        =    " +
      top + "\r\n";
  EXPECT_EQ(Report(info), expected);
}

TEST_F(ReportTest, ReplacesAnEarlierReport) {
  // The old content is longer than the new report, so getting exactly the new report shows the
  // file was truncated rather than overwritten in place.
  dir_.WriteFile("output.txt", std::string(20000, 'X'));
  EXPECT_EQ(Report(SingleFileRun()), kSingleFileReport);
}

TEST_F(ReportTest, NewReportIsPrivateToItsOwner) {
  // umask can only be read by setting it, so it is set to 0 and then restored at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_FALSE(CreateOutput(path_, SingleFileRun()).has_value());
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // With a mask of 022 this expects 0600; with 077 it expects 0.
  EXPECT_EQ(st.st_mode & 0777, 0600 & ~mask);
}

TEST_F(ReportTest, UnopenablePathIsAnErrorAndWritesNothing) {
  // A path below a regular file cannot be created, not even by root.
  const std::string plain = dir_.WriteFile("plain", "x");
  const std::string target = plain + "/output.txt";
  // Failing to open is not fatal, the message names the target, nothing is created there, and the
  // file in the way keeps its content.
  const MaybeError err = CreateOutput(target, SingleFileRun());
  ASSERT_TRUE(err.has_value());
  EXPECT_FALSE(err->IsFatal());
  EXPECT_NE(err->message.find(target), std::string::npos) << err->message;
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_EQ(testing::ReadFile(plain), "x");
}

TEST_F(ReportTest, WriteFailureIsAnError) {
  // The full device accepts the open and refuses every write.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  // The path of the device must appear in the error, so a write failure is traced back to where it
  // happened.
  const MaybeError err = CreateOutput("/dev/full", SingleFileRun());
  ASSERT_TRUE(err.has_value());
  EXPECT_NE(err->message.find("/dev/full"), std::string::npos) << err->message;
}

}  // namespace
}  // namespace quillet::output
