// End-to-end tests of the Windows build: this Linux program runs quillet.exe
// under Wine in scratch folders. Wine sees the Linux root as drive Z:, and
// each link in the prefix's dosdevices folder adds a drive letter.
//
// Environment: QUILLET_WINDOWS_EXE (the cross-built quillet.exe), WINEPREFIX
// (a prepared Wine prefix), and optionally QUILLET_WINE (the Wine loader,
// /usr/lib/wine/wine64 by default). scripts/test-windows sets them.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "crc/check_values.h"
#include "hash/published_vectors.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Returns the variable's value, or `fallback` when it is unset or set to an empty string, so an
// exported but empty QUILLET_WINDOWS_EXE or WINEPREFIX counts as missing and SetUp's empty checks
// stop the test.
std::string EnvOr(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

// What Wine calls a Linux path: drive Z: is the root, backslashes between.
std::string OnDriveZ(const std::string& linuxPath) {
  // The Linux path must be absolute: its leading '/' becomes the backslash after "Z:". For example
  // "/tmp/s/e" becomes "Z:\tmp\s\e".
  std::string path = "Z:" + linuxPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Every backslash written twice, as a JSON string holds it.
std::string Doubled(const std::string& text) {
  // Only backslashes are doubled; quotes and control characters pass through unchanged, so the
  // result matches a manifest's raw text only for paths without them. For example "E:\tree"
  // becomes "E:\\tree".
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\\') out += '\\';
  }
  return out;
}

// The fatal log's stamp replaced by "<STAMP> ".
std::string WithoutStamp(const std::string& text) {
  // With multiline, '^' matches at the start of every line, so each stamped line of the fatal log
  // loses its date and time plus the space after it. The regex is static, so it is compiled once
  // for all calls.
  static const std::regex stamp("^[0-9]{4}/[0-1][0-9]/[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] ",
                                std::regex::multiline);
  return std::regex_replace(text, stamp, "<STAMP> ");
}

// Fixture for each Windows test: every test gets a fresh TempDir, SetUp checks the environment
// before any run, and drive letters added by MapDrive are removed again in TearDown.
class WindowsEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    exe_ = EnvOr("QUILLET_WINDOWS_EXE", "");
    prefix_ = EnvOr("WINEPREFIX", "");
    wine_ = EnvOr("QUILLET_WINE", "/usr/lib/wine/wine64");
    // A fatal failure in SetUp skips the test body, so no test runs Wine without a program or a
    // prefix.
    ASSERT_FALSE(exe_.empty()) << "QUILLET_WINDOWS_EXE must name quillet.exe (see scripts/test-windows)";
    ASSERT_FALSE(prefix_.empty()) << "WINEPREFIX must name a prepared Wine prefix";
    ASSERT_TRUE(fs::is_regular_file(exe_)) << exe_;
    ASSERT_TRUE(fs::is_directory(fs::path(prefix_) / "dosdevices")) << prefix_;
    // Runs happen with the scratch folder as working directory, so a relative path would no longer
    // name the program there; the absolute, normalized form is also what Echo turns into the
    // drive-Z spelling.
    exe_ = fs::absolute(exe_).lexically_normal().string();
  }

  void TearDown() override {
    // fs::remove on a symlink deletes the link and not the folder it points to, so the shared
    // prefix keeps no drive letters that point at deleted scratch folders.
    for (const fs::path& link : drives_) fs::remove(link);
  }

  // Runs quillet.exe with `args` in the scratch folder. A program that
  // crashes under Wine exits with status 0, so every run also looks for
  // Wine's report of a crash.
  ProcessResult Quillet(const Args& args) {
    // Wine is the process that starts; quillet.exe is its first argument, followed by the test's
    // own arguments.
    Args all = {exe_};
    all.insert(all.end(), args.begin(), args.end());
    ProcessResult r = RunProcess(wine_, all, scratch.path());
    // These are EXPECTs rather than ASSERTs, so a crash is reported while the result is still
    // returned to the caller's checks.
    EXPECT_EQ(r.err.find("Unhandled exception"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Unhandled page fault"), std::string::npos) << r.err;
    return r;
  }

  // The echo line quillet.exe prints first for `args`.
  std::string Echo(const Args& args) const {
    // For args {"sign", "x"} this gives "[Z:\...\quillet.exe sign x]" and a newline: each argument
    // is added after a single space and is not quoted.
    std::string line = "[" + OnDriveZ(exe_);
    for (const auto& a : args) line += " " + a;
    return line + "]\n";
  }

  // Makes drive `letter` show the scratch folder `relative` (created) until
  // the test ends. Wine names the links in lower case.
  void MapDrive(char letter, const std::string& relative) {
    // The cast to unsigned char keeps std::tolower defined for every char value.
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
    const fs::path link = fs::path(prefix_) / "dosdevices" / (std::string(1, lower) + ":");
    // Any earlier link for this letter is removed first, because create_directory_symlink fails
    // when the link name already exists.
    fs::remove(link);
    fs::create_directory_symlink(scratch.MakeDir(relative), link);
    // Recorded so that TearDown removes this link.
    drives_.push_back(link);
  }

  std::string Read(const std::string& relative) const { return ReadFile(scratch / relative); }

  TempDir scratch;
  // Protected and not const, because a test points it at a copy of the program for the rest of
  // that test.
  std::string exe_;  // the program under test

 private:
  std::string prefix_, wine_;
  std::vector<fs::path> drives_;
};

TEST_F(WindowsEndToEnd, ManifestPathsHaveEveryBackslashDoubled) {
  scratch.WriteFile("e/tree/a.txt", "abc");
  scratch.WriteFile("e/tree/sub/deeper/b.txt", "123456789");
  // After this mapping, E:\tree names scratch/e/tree.
  MapDrive('E', "e");
  struct Case {
    std::string arg;   // the path as given
    std::string path;  // the path the manifest records
  };
  const std::vector<Case> cases = {
      {"E:\\tree", "E:\\tree"},
      {"E:\\tree\\sub\\deeper", "E:\\tree\\sub\\deeper"},
      // A relative path is made absolute and cleaned, '/' becoming '\\'.
      {"e/tree\\sub/./deeper\\..\\", OnDriveZ(scratch / "e/tree/sub")},
  };
  // Each case signs again and overwrites manifest.txt and output.txt in the scratch folder, so the
  // reads below see only this case's output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    const Args args = {"sign", "--crc=CRC-32", c.arg};
    const ProcessResult r = Quillet(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), Echo(args));

    const std::string manifest = Read("manifest.txt");
    // Matches the manifest's raw text, doubled backslashes and the following ",\n" included, not
    // only the decoded value.
    EXPECT_NE(manifest.find("\"Path\": \"" + Doubled(c.path) + "\",\n"), std::string::npos) << manifest;
    // Backslashes come in pairs only: inside the top path and inside the
    // folder paths below it ("sub\\deeper" relative to the top).
    std::string unpaired = manifest;
    // Removes each "\\" pair from left to right; any backslash left over was written unescaped.
    for (std::size_t at; (at = unpaired.find("\\\\")) != std::string::npos;) unpaired.erase(at, 2);
    EXPECT_EQ(unpaired.find('\\'), std::string::npos) << manifest;
    // Parsing undoes the escaping, so the decoded top path must equal the single-backslash form
    // given in the case.
    const auto decoded = nlohmann::json::parse(manifest);
    EXPECT_EQ(decoded["Dir"]["Path"], c.path);
    if (c.arg == "E:\\tree") {
      // Only for the top E:\tree is the deeper folder two levels down and recorded relative to the
      // top, as "sub\\deeper".
      EXPECT_NE(manifest.find("\"Path\": \"sub\\\\deeper\",\n"), std::string::npos) << manifest;
    }

    // The report names each file by its whole path, backslashes single.
    const std::string report = Read("output.txt");
    // b.txt holds "123456789", whose CRC-32 is the standard check value CBF43926; the report line
    // goes on with the case's top path and a backslash.
    EXPECT_NE(report.find("  CBF43926   " + c.path + "\\"), std::string::npos) << report;
    EXPECT_NE(report.find("deeper\\b.txt\n"), std::string::npos) << report;
  }
}

TEST_F(WindowsEndToEnd, ATreeCopiedToAnotherDriveNeedsIgnoreFirst) {
  scratch.WriteFile("e/tree/a.txt", "abc");
  scratch.WriteFile("e/tree/sub/b.txt", "123456789");
  MapDrive('E', "e");
  MapDrive('D', "d");
  for (const std::string algorithm : {"--crc=CRC-16/ARC", "--hash=SHA256"}) {
    SCOPED_TRACE(algorithm);
    ASSERT_EQ(Quillet({"sign", algorithm, "--manifest=m.json", "E:\\tree"}).status, 0);
    // fs::copy without overwrite options fails on files that already exist, and the second pass
    // would otherwise find b.txt already changed by the first.
    fs::remove_all(scratch / "d/tree");
    fs::copy(scratch / "e/tree", scratch / "d/tree", fs::copy_options::recursive);

    // Without --ignoreFirst the recorded top E:\tree is compared with D:\tree and differs.
    const ProcessResult strict = Quillet({"--verbose", "validate", "--manifest=m.json", "D:\\tree"});
    EXPECT_EQ(strict.status, 1) << strict.out << strict.err;
    EXPECT_NE(strict.out.find("Directory names do not match. Wanted E:\\tree got D:\\tree\n"),
              std::string::npos)
        << strict.out;
    EXPECT_TRUE(strict.out.ends_with("FAIL - Validation Not Successful\n")) << strict.out;

    const ProcessResult relaxed =
        Quillet({"validate", "--ignoreFirst", "--manifest=m.json", "D:\\tree"});
    EXPECT_EQ(relaxed.status, 0) << relaxed.out << relaxed.err;
    EXPECT_TRUE(relaxed.out.ends_with("SUCCESS - Validation Successful\n")) << relaxed.out;
    // A passing validation leaves diff.txt empty.
    EXPECT_EQ(Read("diff.txt"), "");

    // A change on the copy is still found with --ignoreFirst.
    scratch.WriteFile("d/tree/sub/b.txt", "12345678X");
    const ProcessResult changed =
        Quillet({"validate", "--ignoreFirst", "--manifest=m.json", "D:\\tree"});
    EXPECT_EQ(changed.status, 1);
    // Diff entries end with CRLF, and they name the file under the tree that was validated, not
    // under the one that was signed.
    EXPECT_NE(Read("diff.txt").find("D:\\tree\\sub\\b.txt\r\n"), std::string::npos)
        << Read("diff.txt");
  }
}

TEST_F(WindowsEndToEnd, EveryCrcGivesItsCheckValue) {
  scratch.WriteFile("check.txt", "123456789");
  for (const crc::testing::CheckValue& row : crc::testing::CheckValues()) {
    SCOPED_TRACE(row.name);
    Args args = {"sign", "--crc=" + row.name, "check.txt"};
    // Only CRC-16/SAS gets a --sasSeed value, inserted right after the command word.
    if (row.name == "CRC-16/SAS") args.insert(args.begin() + 1, "--sasSeed=0000");
    const ProcessResult r = Quillet(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\nSignature -  " + row.check + "\nSUCCESS - Signing\n"), std::string::npos)
        << r.out;
    EXPECT_NE(Read("manifest.txt").find("\"Signature\": \"" + row.check + "\""), std::string::npos);
  }
}

TEST_F(WindowsEndToEnd, EveryDigestMatchesItsPublishedValue) {
  // Each published vector gives an algorithm name, a message and the digest expected for it.
  for (const PlainVector& v : kPlainVectors) {
    const std::string message = v.message;
    SCOPED_TRACE(std::string(v.name) + " \"" + message + "\"");
    scratch.WriteFile("message.txt", message);
    // Each vector overwrites message.txt and is signed as a single file.
    const ProcessResult r = Quillet({"sign", std::string("--hash=") + v.name, "message.txt"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\nSignature -  " + std::string(v.digest) + "\nSUCCESS - Signing\n"),
              std::string::npos)
        << r.out;
  }
}

TEST_F(WindowsEndToEnd, NonAsciiNamesSurviveInManifestReportAndConsole) {
  scratch.WriteFile("tree/Ünïcödé/naïve 文字.txt", "x");
  scratch.WriteFile("tree/Ωmega.txt", "y");
  // The ".." brings the path back to tree, and the report goes to a file whose own name is not
  // ASCII.
  const Args args = {"sign", "--hash=SHA1", "tree\\Ünïcödé\\..", "--output=rapport-é.txt"};
  const ProcessResult r = Quillet(args);
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), Echo(args));

  const std::string manifest = Read("manifest.txt");
  for (const std::string name : {"Ünïcödé", "naïve 文字.txt", "Ωmega.txt"}) {
    EXPECT_NE(manifest.find("\"Path\": \"" + name + "\""), std::string::npos) << name << "\n" << manifest;
  }
  // The relative argument is made absolute, so the manifest and the report record the drive-Z path
  // of the tree.
  const std::string top = OnDriveZ(scratch / "tree");
  EXPECT_NE(manifest.find("\"Path\": \"" + Doubled(top) + "\""), std::string::npos) << manifest;

  const std::string report = Read("rapport-é.txt");
  EXPECT_NE(report.find(top + "\\Ünïcödé\\naïve 文字.txt\n"), std::string::npos) << report;
  EXPECT_NE(report.find(top + "\\Ωmega.txt\n"), std::string::npos) << report;

  // Validates with the default manifest.txt, which the sign run above has just written.
  const ProcessResult v = Quillet({"validate", "tree"});
  EXPECT_EQ(v.status, 0) << v.out << v.err;
  // Same length and a different byte, so only the content signature can tell the change.
  scratch.WriteFile("tree/Ünïcödé/naïve 文字.txt", "z");
  const ProcessResult changed = Quillet({"validate", "tree"});
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(Read("diff.txt").find(top + "\\Ünïcödé\\naïve 文字.txt\r\n"), std::string::npos)
      << Read("diff.txt");
}

TEST_F(WindowsEndToEnd, ManifestKindMustMatchThePath) {
  scratch.WriteFile("tree/a.txt", "a");
  // One manifest is made for a single file and the other for a directory; each validation below
  // pairs a manifest with the other kind.
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", "--manifest=file.json", "tree\\a.txt"}).status, 0);
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", "--manifest=dir.json", "tree"}).status, 0);
  struct Case {
    Args args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"validate", "--manifest=file.json", "tree"},
       "<STAMP> You cannot use a manifest file created on a file  to validate a directory.\n"},
      {{"validate", "--manifest=dir.json", "tree\\a.txt"},
       "<STAMP> You cannot use a manifest file created on a directory to validate a file.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    const ProcessResult r = Quillet(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Echo(c.args));
    // Only the text after the stamp is compared, because the stamp changes from run to run.
    EXPECT_EQ(WithoutStamp(r.err), c.err);
  }
  // The file manifest still validates the file it was made for.
  const ProcessResult good = Quillet({"validate", "--manifest=file.json", "tree\\a.txt"});
  EXPECT_EQ(good.status, 0) << good.out << good.err;
}

TEST_F(WindowsEndToEnd, TheProgramRunsAloneAndIsNamedWithItsExtension) {
  // A copy in a folder of its own: no DLL beside it but the system's.
  fs::create_directory(scratch / "alone");
  // The copy stands in a folder with no other files, so the program must start with the system's
  // DLLs only.
  fs::copy_file(exe_, scratch / "alone/quillet.exe");
  // Quillet and Echo now use the copy; the fixture is made anew for each test, so the next test
  // sees the original path again.
  exe_ = scratch / "alone/quillet.exe";

  const ProcessResult help = Quillet({"--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out, Echo({"--help"}) + "Usage: quillet.exe <command>\n\n"
                      "Run \"quillet.exe --help\" for more information.\n");

  const ProcessResult bad = Quillet({"sign", "--bogus"});
  EXPECT_EQ(bad.status, 1);
  // rfind with position 0 returns 0 only when err starts with the prefix, so this is a starts-with
  // test.
  EXPECT_EQ(bad.err.rfind("quillet.exe: error: ", 0), 0u) << bad.err;
}

// The minisign program runs on Linux only here: each direction has it on
// one side and quillet.exe on the other.
class WindowsApproval : public WindowsEndToEnd {
 protected:
  void SetUp() override {
    WindowsEndToEnd::SetUp();
    // GTEST_SKIP in SetUp skips the test body, so these tests are reported as skipped rather than
    // failed where minisign is missing.
    if (std::system("command -v minisign >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "the minisign program is not installed";
    }
    scratch.WriteFile("tree/allow.list", "alice\n");
    scratch.WriteFile("tree/sub/deny.list", "mallory\n");
    // -G makes a key pair, -W leaves the secret key without a password, -f overwrites earlier
    // files, and -p and -s name the public and secret key files.
    ASSERT_EQ(Minisign("-G -W -f -p k.pub -s k.key"), 0);
    ASSERT_EQ(Minisign("-G -W -f -p other.pub -s other.key"), 0);
  }
  // Runs minisign with `args` in the scratch folder; its exit status.
  int Minisign(const std::string& args) const {
    // The folder is single-quoted for the shell, and stdin comes from /dev/null so that no prompt
    // can wait for input.
    const std::string line =
        "cd '" + scratch.path() + "' && minisign " + args + " >/dev/null 2>&1 </dev/null";
    const int status = std::system(line.c_str());
    // std::system returns a wait status; a run ended by a signal gives -1 rather than an exit
    // code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(WindowsApproval, MinisignVerifiesWhatQuilletExeSigns) {
  const ProcessResult r =
      Quillet({"sign", "--hash=SHA256", "--signingKey=k.key", "--sums=list.sha256", "tree"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Minisign("-Vm manifest.txt -p k.pub"), 0);
  EXPECT_EQ(Minisign("-Vm list.sha256 -p k.pub"), 0);
  // A signature checked against the key of the other pair must fail.
  EXPECT_NE(Minisign("-Vm manifest.txt -p other.pub"), 0);
  EXPECT_EQ(Quillet({"validate", "--publicKey=k.pub", "tree"}).status, 0);
  // No tree argument here: the sums list names the files to check.
  EXPECT_EQ(
      Quillet({"validate", "--sums=list.sha256", "--hash=SHA256", "--publicKey=k.pub"}).status, 0);
  const ProcessResult other = Quillet({"validate", "--publicKey=other.pub", "tree"});
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find("was approved with another key"), std::string::npos) << other.err;
}

TEST_F(WindowsApproval, QuilletExeAcceptsWhatMinisignSigns) {
  ASSERT_EQ(Quillet({"sign", "--hash=SHA512", "tree"}).status, 0);
  // minisign signs the manifest that quillet.exe wrote, and quillet.exe then checks that approval
  // with the public key.
  ASSERT_EQ(Minisign("-S -s k.key -m manifest.txt"), 0);
  const ProcessResult good = Quillet({"validate", "--publicKey=k.pub", "tree"});
  EXPECT_EQ(good.status, 0) << good.out << good.err;
  std::string manifest = Read("manifest.txt");
  // Flipping the low bit of the middle byte changes the manifest after it was approved.
  manifest[manifest.size() / 2] ^= 1;
  scratch.WriteFile("manifest.txt", manifest);
  const ProcessResult changed = Quillet({"validate", "--publicKey=k.pub", "tree"});
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(changed.err.find("was changed after it was approved"), std::string::npos)
      << changed.err;
}

TEST_F(WindowsApproval, AKeyedManifestEditedAnywhereStops) {
  // A manifest keyed with --hashSecret validates only with the same secret.
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", "--hashSecret=K", "tree"}).status, 0);
  EXPECT_EQ(Quillet({"validate", "--hashSecret=K", "tree"}).status, 0);
  std::string manifest = Read("manifest.txt");
  const std::string from = "\"Exclude\": \"\"";
  ASSERT_NE(manifest.find(from), std::string::npos);
  // The edit touches the Exclude field rather than a signature, and the keyed manifest must still
  // stop.
  manifest.replace(manifest.find(from), from.size(), "\"Exclude\": \"evil.so\"");
  scratch.WriteFile("manifest.txt", manifest);
  const ProcessResult r = Quillet({"validate", "--hashSecret=K", "tree"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("was altered or made with another key"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace quillet::testing
