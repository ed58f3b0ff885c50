// The walkthrough in README.md, run as written. Every "$ " line of the
// ```console blocks in its "## Walkthrough" section goes through /bin/sh, one
// after another in one scratch folder, with the built quillet first on PATH,
// TZ=UTC and LC_ALL=C.UTF-8; what it prints (standard output and standard
// error merged, in order) must be the lines that follow it in the README.

#include <filesystem>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/e2e_support.h"

namespace quillet::testing {
namespace {

constexpr std::string_view kSection = "## Walkthrough";
// The folder the README's session runs in; the scratch folder's path stands
// for it in what the commands print.
constexpr std::string_view kShownFolder = "/tmp/walkthrough";

// One command of the walkthrough and the output the README shows for it.
struct Step {
  std::string command;
  std::string expected;  // each line ended by a line feed
  std::size_t line = 0;  // of the command in the README, from 1
};

// The steps of the walkthrough, or why there are none.
struct WalkthroughSteps {
  std::vector<Step> steps;
  std::string problem;
};

// Reads the console blocks of the walkthrough section of `readme`.
WalkthroughSteps ParseWalkthrough(std::string_view readme) {
  std::vector<std::string_view> lines;
  for (std::size_t pos = 0; pos < readme.size();) {
    std::size_t end = readme.find('\n', pos);
    if (end == std::string_view::npos) end = readme.size();
    lines.push_back(readme.substr(pos, end - pos));
    pos = end + 1;
  }

  WalkthroughSteps out;
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != kSection) ++i;
  if (i == lines.size()) {
    out.problem = "README.md has no \"" + std::string(kSection) + "\" section";
    return out;
  }
  enum class In { Text, Console, OtherFence } in = In::Text;
  std::size_t opened = 0;
  for (++i; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::string where = "README.md line " + std::to_string(i + 1) + ": ";
    if (in == In::Text) {
      if (line.starts_with("# ") || line.starts_with("## ")) break;  // the next section
      if (line == "```console") {
        in = In::Console;
        opened = i;
      } else if (line.starts_with("```")) {
        in = In::OtherFence;
        opened = i;
      }
    } else if (line == "```") {
      in = In::Text;
    } else if (in == In::Console) {
      if (line.starts_with("$ ")) {
        out.steps.push_back(Step{std::string(line.substr(2)), "", i + 1});
      } else if (out.steps.empty() || out.steps.back().line <= opened) {
        out.problem = where + "output before the first command of a console block";
        return out;
      } else {
        out.steps.back().expected += std::string(line) + "\n";
      }
    }
  }
  if (in != In::Text) {
    out.problem = "README.md line " + std::to_string(opened + 1) + ": the block is never closed";
  } else if (out.steps.empty()) {
    out.problem = "the \"" + std::string(kSection) +
                  "\" section of README.md has no ```console block with a \"$ \" command";
  }
  return out;
}

// `text` with what changes from run to run set aside: the signature
// reference (UUID), the report's dates of the run, the date and time of
// standard-error lines and elapsed times. Carriage returns, which no terminal
// shows, and blanks at line ends, which editors drop, do not count either.
std::string Canonical(std::string text) {
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  static const std::regex runDate("[01][0-9]-[0-3][0-9]-[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]");
  static const std::regex logStamp("(^|\n)[0-9]{4}/[01][0-9]/[0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] ");
  static const std::regex elapsed("Elapsed-[0-9][0-9.hmsµn]*");
  static const std::regex lineEndBlanks("[ \t]+(\n|$)");
  std::erase(text, '\r');
  text = std::regex_replace(text, uuid, "<UUID>");
  text = std::regex_replace(text, runDate, "<RUN DATE>");
  text = std::regex_replace(text, logStamp, "$1<STAMP> ");
  text = std::regex_replace(text, elapsed, "Elapsed-<TIME>");
  text = std::regex_replace(text, lineEndBlanks, "$1");
  if (!text.empty() && text.back() != '\n') text += '\n';  // the manifest ends without one
  return text;
}

// `text` with every occurrence of `from` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, std::string_view to) {
  if (from.empty()) return text;
  for (std::size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size())) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

TEST(ReadmeWalkthrough, ReadsCommandsAndOutputOnlyFromConsoleBlocksOfItsSection) {
  const std::string readme =
      "# Title\n"
      "```console\n$ outside the section\n```\n"
      "## Walkthrough\n"
      "Text.\n"
      "```sh\n$ not a console block\n```\n"
      "```console\n"
      "$ mkdir demo\n"
      "$ quillet sign demo\n"
      "[quillet sign demo]\n"
      "\n"
      "SUCCESS - Signing\n"
      "```\n"
      "More text.\n"
      "```console\n$ cat diff.txt\n```\n"
      "## Development\n"
      "```console\n$ after the section\n```\n";
  const WalkthroughSteps w = ParseWalkthrough(readme);
  ASSERT_EQ(w.problem, "");
  ASSERT_EQ(w.steps.size(), 3u);
  EXPECT_EQ(w.steps[0].command, "mkdir demo");
  EXPECT_EQ(w.steps[0].expected, "");
  EXPECT_EQ(w.steps[0].line, 11u);
  EXPECT_EQ(w.steps[1].command, "quillet sign demo");
  EXPECT_EQ(w.steps[1].expected, "[quillet sign demo]\n\nSUCCESS - Signing\n");
  EXPECT_EQ(w.steps[2].command, "cat diff.txt");
  EXPECT_EQ(w.steps[2].expected, "");
}

TEST(ReadmeWalkthrough, AReadmeWithoutUsableBlocksSaysWhy) {
  struct Case {
    std::string readme;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {"# Title\n```console\n$ ls\n```\n", "README.md has no \"## Walkthrough\" section"},
      {"## Walkthrough\nNo blocks.\n## Next\n```console\n$ ls\n```\n",
       "the \"## Walkthrough\" section of README.md has no ```console block with a \"$ \" command"},
      {"## Walkthrough\n```console\n```\n",
       "the \"## Walkthrough\" section of README.md has no ```console block with a \"$ \" command"},
      {"## Walkthrough\n```console\n$ ls\n```\n```console\nstray output\n$ ls\n```\n",
       "README.md line 6: output before the first command of a console block"},
      {"## Walkthrough\n```console\n$ ls\n", "README.md line 2: the block is never closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readme);
    const WalkthroughSteps w = ParseWalkthrough(c.readme);
    EXPECT_EQ(w.problem, c.problem);
  }
}

TEST(ReadmeWalkthrough, OnlyWhatChangesFromRunToRunIsSetAside) {
  struct Case {
    std::string shown;
    std::string printed;
    bool same;
  };
  const std::vector<Case> cases = {
      {"\"SigRef\": \"709ba235-172c-460b-86b1-b15d02e0f8f4\",\n",
       "\"SigRef\": \"0f7c3e51-9d2a-4b6e-a0c4-5e8f1b2d3c4a\",\n", true},
      {"Date:        05-17-2024 09:31:02\n", "Date:        12-01-2025 23:59:59\n", true},
      {"2024/05/17 09:31:02 open nothere: No such file\n",
       "2025/12/01 23:59:59 open nothere: No such file\n", true},
      {"Signed File /a - Elapsed-1.5ms\n", "Signed File /a - Elapsed-2m3.25s\n", true},
      {"Summary of /a\n     Files:  =    2\n", "Summary of /a\r\n     Files:  =    2\r\n", true},
      {"SasSeed:\n", "SasSeed:     \n", true},
      {"{\n}\n", "{\n}", true},
      // Everything else counts.
      {"Signature -  84B3C723\n", "Signature -  84B3C724\n", false},
      {"Signature -  84B3C723\n", "Signature - 84B3C723\n", false},
      {"\"Date\": \"5/17/2024\",\n", "\"Date\": \"5/18/2024\",\n", false},
      {"5/17/2024   09:30:00  16\n", "5/17/2024   09:30:01  16\n", false},
      {"\"SigRef\": \"<UUID>\",\n", "\"SigRef\": \"\",\n", false},
      {"a\n\nb\n", "a\nb\n", false},
      {"exit status 0\n", "exit status 1\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown + "vs\n" + c.printed);
    EXPECT_EQ(Canonical(c.shown) == Canonical(c.printed), c.same);
  }
}

class ReadmeSession : public EndToEnd {};

TEST_F(ReadmeSession, EveryWalkthroughCommandPrintsWhatTheReadmeShows) {
  const WalkthroughSteps w = ParseWalkthrough(ReadFile(QUILLET_README));
  ASSERT_EQ(w.problem, "") << "while reading " << QUILLET_README;

  // A folder holding only a link named quillet, so that the echo line shows
  // the name as a user types it.
  TempDir bin;
  std::filesystem::create_symlink(QUILLET_BINARY, bin / "quillet");
  std::error_code ec;
  const std::string real = std::filesystem::canonical(scratch.path(), ec).string();

  for (const Step& step : w.steps) {
    SCOPED_TRACE("README.md line " + std::to_string(step.line) + ": $ " + step.command);
    const ProcessResult r = RunProcess(
        "/usr/bin/env",
        {"-i", "PATH=" + bin.path() + ":/usr/local/bin:/usr/bin:/bin", "HOME=" + scratch.path(),
         "TZ=UTC", "LC_ALL=C.UTF-8", "/bin/sh", "-c", "exec 2>&1\n" + step.command},
        scratch.path());
    std::string printed = r.out + r.err;  // err holds only what env itself says
    printed = ReplaceAll(printed, real, kShownFolder);
    printed = ReplaceAll(printed, scratch.path(), kShownFolder);
    EXPECT_EQ(Canonical(printed), Canonical(step.expected));
  }
}

}  // namespace
}  // namespace quillet::testing
