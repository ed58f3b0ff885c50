// Folders swapped for a link to an outside folder, or moved away, while a
// run is busy reading a large file: the outside content is never signed
// under the tree's names, a signing ends incomplete (status 3), and a
// validation names each such folder as a difference of its own.

#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "e2e/e2e_support.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

class SwappedFolders : public EndToEnd {
 protected:
  SwappedFolders() {
    // "0big" is the first file of the walk; the folders below are walked
    // after it. Sparse: reading it costs time, not disk.
    WriteOver(tree + "/0big", "");
    fs::resize_file(tree + "/0big", std::uintmax_t{512} << 20);
    WriteOver(tree + "/a/f.txt", "the approved content of a");
    WriteOver(tree + "/b/g.txt", "the approved content of b");
    WriteOver(outside + "/f.txt", "content from outside the tree");
    WriteOver(outside + "/g.txt", "more content from outside the tree");
  }

  // The signature the same options give `file` signed alone.
  std::string SignatureOf(const std::string& file) {
    const ProcessResult r =
        Quillet({"sign", "--hash=SHA256", "--manifest=alone.json", "--output=alone.txt", file});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::size_t line = r.out.find("Signature - ");
    if (line == std::string::npos) return "not found";
    const std::size_t end = r.out.find('\n', line);
    const std::size_t start = r.out.rfind(' ', end) + 1;
    return r.out.substr(start, end - start);
  }

  // Runs quillet with `args` and --verbose; once it says it signs "0big",
  // "a" becomes a link to the outside folder and "b" is moved away.
  ProcessResult RunSwapping(const Args& args) {
    Args argv = {QUILLET_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    const StartedProcess run = StartProcess(QUILLET_BINARY, argv, scratch.path(), true);
    ProcessResult r;
    bool swapped = false;
    char buffer[4096];
    while (true) {
      const ssize_t n = ::read(run.out, buffer, sizeof buffer);
      if (n <= 0) break;
      r.out.append(buffer, static_cast<std::size_t>(n));
      if (!swapped && r.out.find("Signing File " + tree + "/0big\n") != std::string::npos) {
        fs::rename(tree + "/a", scratch / "moved-a");
        fs::create_symlink(outside, tree + "/a");
        fs::rename(tree + "/b", scratch / "moved-b");
        swapped = true;
      }
    }
    ::close(run.out);
    int status = 0;
    EXPECT_EQ(::waitpid(run.pid, &status, 0), run.pid);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    EXPECT_TRUE(swapped) << r.out;
    return r;
  }

  void Restore() {
    fs::remove(tree + "/a");
    fs::rename(scratch / "moved-a", tree + "/a");
    fs::rename(scratch / "moved-b", tree + "/b");
  }

  const std::string tree = scratch / "T";
  const std::string outside = scratch / "O";
};

TEST_F(SwappedFolders, AreNeverSignedWithOtherContentAndAreADifferenceAtValidation) {
  const std::string outsideF = SignatureOf(outside + "/f.txt");
  const std::string outsideG = SignatureOf(outside + "/g.txt");
  // First with every folder held open for the whole run ("b" is read from
  // where it was moved to), then with more folders than the run holds open
  // ("a" and "b" are opened again by their paths when their turn comes).
  struct Case {
    const char* jobs;
    int moreFolders;
  };
  for (const Case& c : {Case{"--jobs=1", 0}, Case{"--jobs=1", 40}, Case{"--jobs=2", 40}}) {
    const std::string jobs = c.jobs;
    SCOPED_TRACE(jobs + " " + std::to_string(c.moreFolders));
    for (int i = 0; i < c.moreFolders; ++i) {
      WriteOver(tree + "/c" + std::to_string(i) + "/h.txt", "h");
    }
    const ProcessResult signing = RunSwapping(
        {jobs, "sign", "--verbose", "--hash=SHA256", "--manifest=m.json", "--output=r.txt", tree});
    const std::string manifest = Read("m.json");
    for (const std::string& text : {signing.out, manifest}) {
      EXPECT_EQ(text.find(outsideF), std::string::npos);
      EXPECT_EQ(text.find(outsideG), std::string::npos);
    }
    EXPECT_EQ(signing.status, 3) << signing.out;
    EXPECT_NE(signing.out.find("ERROR - Could not sign file " + tree + "/a/f.txt"),
              std::string::npos);
    EXPECT_NE(signing.out.find("ERROR - Could not sign file " + tree + "/b/g.txt"),
              std::string::npos);
    EXPECT_NE(signing.out.find("the folder was replaced or moved while the run read it"),
              std::string::npos);
    Restore();

    // A manifest of the tree as it is, then the same swap while it is read again.
    ASSERT_EQ(Quillet({jobs, "sign", "--hash=SHA256", "--manifest=m.json", "--output=r.txt", tree})
                  .status,
              0);
    const ProcessResult validation =
        RunSwapping({jobs, "validate", "--verbose", "--manifest=m.json", "--diff=d.txt",
                     "--json=v.json", tree});
    EXPECT_EQ(validation.status, 1) << validation.out;
    EXPECT_NE(validation.out.find("FAIL - Validation Not Successful"), std::string::npos);
    EXPECT_EQ(validation.out.find(outsideF), std::string::npos);
    const std::string diff = Read("d.txt");
    EXPECT_NE(diff.find(tree + "/a\r\nreplaced folder\r\n\r\n"), std::string::npos) << diff;
    EXPECT_NE(diff.find(tree + "/b\r\nreplaced folder\r\n\r\n"), std::string::npos) << diff;
    const nlohmann::json verdict = nlohmann::json::parse(Read("v.json"));
    EXPECT_EQ(verdict["counts"]["replaced folder"], 2);
    EXPECT_NE(verdict["cause"].get<std::string>().find("; 2 replaced folders;"), std::string::npos)
        << verdict["cause"];
    Restore();
  }
}

}  // namespace
}  // namespace quillet::testing
