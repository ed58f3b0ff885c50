// --jobs: the option itself, and signing and validating with one job and with
// four giving the same bytes everywhere (console, exit status, manifest,
// report, diff file) on trees with failing files, unreadable folders and a
// bad SAS seed.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "e2e/e2e_support.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

class JobsOption : public EndToEnd {};

TEST_F(JobsOption, TakesAWholeNumberFromOneTo1024) {
  scratch.WriteFile("t/a.txt", "a");
  const std::string tree = scratch / "t";
  struct Case {
    Args args;
    std::string error;  // empty: accepted
  };
  const std::string prefix = "quillet: error: --jobs: ";
  const std::vector<Case> cases = {
      {{"--jobs=1", "sign", "--crc=CRC-32", tree}, ""},
      {{"--jobs", "3", "sign", "--crc=CRC-32", tree}, ""},
      {{"sign", "--jobs=1024", "--crc=CRC-32", tree}, ""},
      {{"--jobs=0", "sign", tree}, "value must be a whole number from 1 to 1024 but got \"0\""},
      {{"--jobs=1025", "sign", tree},
       "value must be a whole number from 1 to 1024 but got \"1025\""},
      {{"--jobs=99999999999", "sign", tree},
       "value must be a whole number from 1 to 1024 but got \"99999999999\""},
      {{"--jobs=two", "sign", tree}, "value must be a whole number from 1 to 1024 but got \"two\""},
      {{"--jobs=+2", "sign", tree}, "value must be a whole number from 1 to 1024 but got \"+2\""},
      {{"--jobs= 2", "sign", tree}, "value must be a whole number from 1 to 1024 but got \" 2\""},
      {{"--jobs=", "sign", tree}, "value must be a whole number from 1 to 1024 but got \"\""},
      {{"--jobs", "-2", "sign", tree},
       "missing value (a value that begins with \"-\" must be written as --jobs=VALUE)"},
      {{"sign", tree, "--jobs"}, "missing value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    ProcessResult r = Quillet(c.args);
    if (c.error.empty()) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.err, "");
      EXPECT_NE(r.out.find("SUCCESS - Signing\n"), std::string::npos);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, Echo(c.args));
      EXPECT_EQ(r.err, prefix + c.error + "\n");
    }
  }
}

// Everything a run leaves behind, with what may differ between runs (the
// echoed --jobs, elapsed times, UUIDs, report dates) replaced.
struct Leftovers {
  std::string out;
  std::string err;
  int status = -1;
  std::string manifest;
  std::string report;
  std::string diff;
};

std::string ReadIfThere(const std::string& path) {
  return fs::exists(path) ? ReadFile(path) : std::string("<none>");
}

std::string WithoutEcho(const std::string& out) {
  const std::size_t end = out.find('\n');
  return end == std::string::npos ? out : out.substr(end + 1);
}

std::string Stable(std::string text) {
  static const std::regex elapsed(" - Elapsed-[^\n]+", std::regex::multiline);
  static const std::regex reportDate("^(UTC )?Date:[^\r\n]*", std::regex::multiline);
  // A report row's file date, as the manifest's dates are set aside: the
  // file that cannot be read is /proc/self/mem, dated when its process began.
  static const std::regex rowDate("^[0-9]{1,2}/[0-9]{1,2}/[0-9]{4} +[0-9]{2}:[0-9]{2}:[0-9]{2}",
                                  std::regex::multiline);
  text = std::regex_replace(text, elapsed, " - Elapsed-<T>");
  text = std::regex_replace(text, reportDate, "<REPORT DATE>");
  text = std::regex_replace(text, rowDate, "<ROW DATE>");
  return Normalized(text);
}

// One tree to sign, and what changes in it before it is validated.
struct TreeCase {
  std::string name;
  bool everyConfig;  // every algorithm, order and verbosity, or only the first few, verbose
  std::function<void(const std::string& tree)> make;
  std::function<void(const std::string& tree)> change;
  std::function<void(const std::string& tree)> cleanUp;  // before the folder is removed
};

void Write(const std::string& tree, const std::string& relative, std::string_view content) {
  WriteOver(tree + "/" + relative, content);
}

std::string Pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 2654435761u + seed) >> 11);
  return s;
}

// Files at three levels, an empty folder, an empty file, a file longer than
// several reads, names differing in case, and enough files that the pool's
// window turns over many times.
void Nested(const std::string& tree) {
  Write(tree, "a.txt", "alpha\n");
  Write(tree, "Zeta.txt", "");
  Write(tree, "big.bin", Pattern(1024 * 1024 + 11, 1));
  Write(tree, "B/b.txt", "bravo\n");
  Write(tree, "b/lower.txt", "lower\n");
  Write(tree, "B/C/c.txt", "charlie\n");
  fs::create_directories(tree + "/E");
  for (int d = 0; d < 3; ++d) {
    for (int f = 0; f < 25; ++f) {
      Write(tree, "many/d" + std::to_string(d) + "/f" + std::to_string(f),
            Pattern(100 + 37 * static_cast<std::size_t>(f), static_cast<unsigned>(d * 100 + f)));
    }
  }
}

void Edit(const std::string& tree) {
  Write(tree, "B/b.txt", "BRAVO\n");
  Write(tree, "many/d2/new", "new\n");
  fs::remove(tree + "/many/d1/f7");
  fs::create_directories(tree + "/F");
}

// A folder chain whose deepest members' paths are too long for the system,
// so their status cannot be read even by root.
const std::string kLongFirst(200, 'L');
void TooLongChain(const std::string& parent) {
  std::vector<std::string> names;
  for (std::size_t length = parent.size(); length < 4100; length += 1 + names.back().size()) {
    names.push_back(names.empty()
                        ? kLongFirst
                        : std::string(std::clamp<std::size_t>(4100 - length - 1, 1, 200), 'x'));
  }
  int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (const std::string& name : names) {
    ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  ::close(::openat(fd, "deep.txt", O_WRONLY | O_CREAT, 0644));
  ::close(fd);
}

// Renames the chain's first link short, so that everything in it can be removed.
void ShortenChain(const std::string& parent) {
  ::rename((parent + "/" + kLongFirst).c_str(), (parent + "/s").c_str());
}

class Jobs : public EndToEnd {
 protected:
  static std::vector<TreeCase> Cases();
};

std::vector<TreeCase> Jobs::Cases() {
  const auto none = [](const std::string&) {};
  std::vector<TreeCase> cases = {
      {"nested tree, changed", true, Nested, Edit, none},
      {"socket deep down", false,
       [](const std::string& t) {
         Nested(t);
         MakeSocket(t + "/many/d1/sock");
       },
       [](const std::string& t) {
         Edit(t);
         MakeSocket(t + "/B/sock");
       },
       none},
      {"socket in the top folder", false,
       [](const std::string& t) {
         Nested(t);
         MakeSocket(t + "/m.sock");
       },
       none, none},
      {"file that cannot be read deep down", false,
       [](const std::string& t) {
         Nested(t);
         fs::create_symlink("/proc/self/mem", t + "/many/d1/mem");
       },
       none, none},
      {"file that cannot be read in the top folder", false,
       [](const std::string& t) {
         Nested(t);
         fs::create_symlink("/proc/self/mem", t + "/m.mem");
       },
       none, none},
      {"folder link read as a file", false,
       [](const std::string& t) {
         Nested(t);
         fs::create_directory_symlink(t + "/B", t + "/many/d0/link");
       },
       none, none},
      {"appears after signing: folder link and socket", false, Nested,
       [](const std::string& t) {
         fs::create_directory_symlink(t + "/B", t + "/B/C/link");
         MakeSocket(t + "/many/d2/sock");
       },
       none},
      {"folder whose path is too long", false,
       [](const std::string& t) {
         Nested(t);
         TooLongChain(t + "/B");
       },
       none, [](const std::string& t) { ShortenChain(t + "/B"); }},
      {"folder too long only at validation", false, Nested,
       [](const std::string& t) { TooLongChain(t + "/many/d2"); },
       [](const std::string& t) { ShortenChain(t + "/many/d2"); }},
  };
  if (!RunningAsRoot()) {
    // Permission bits stop only other users from listing a folder.
    const auto lock = [](const std::string& t) { fs::permissions(t + "/B/C", fs::perms::none); };
    const auto unlock = [](const std::string& t) {
      fs::permissions(t + "/B/C", fs::perms::owner_all);
    };
    cases.push_back({"unreadable folder", false,
                     [lock](const std::string& t) {
                       Nested(t);
                       lock(t);
                     },
                     none, unlock});
    cases.push_back({"folder unreadable only at validation", false, Nested, lock, unlock});
  }
  return cases;
}

struct Config {
  Args sign;
  Args validate;
};

// The first three show each family's failure rules and the SAS seed line.
std::vector<Config> Configs() {
  return {
      {{"--crc=CRC-32"}, {}},
      {{"--hash=SHA256"}, {}},
      {{"--crc=CRC-16/SAS", "--sasSeed=not-hex"}, {}},
      {{"--crc=CRC64_XZ", "--sorttype=ZIR"}, {}},
      {{"--hash=SHA3-256", "--hashSecret=k", "--sorttype=ZIR"}, {"--hashSecret=k"}},
  };
}

Args Join(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(Jobs, OneJobAndFourGiveTheSameBytes) {
  for (const TreeCase& c : Cases()) {
    const std::vector<Config> configs = Configs();
    for (std::size_t i = 0; i < (c.everyConfig ? configs.size() : 3); ++i) {
      const Config& config = configs[i];
      // Verbose runs print every line a quiet one does, and more; quiet ones
      // with several jobs sign while the crawl goes on.
      for (const Args& global : {Args{"--verbose"}, Args{}}) {
        SCOPED_TRACE(c.name + " / " + config.sign[0] + (global.empty() ? "" : " --verbose"));
        TempDir place;
        const std::string tree = place / "tree";
        fs::create_directories(tree);
        c.make(tree);
        if (::testing::Test::HasFatalFailure()) return;
        const std::string one = place.MakeDir("one");
        const std::string four = place.MakeDir("four");

        auto run = [&](const std::string& cwd, const std::string& jobs, const Args& command) {
          const Args args = Join(Join({"--jobs=" + jobs}, global), command);
          ProcessResult p = QuilletIn(cwd, args);
          // The echoed arguments differ in --jobs only (the secret is masked).
          std::string echo = Echo(args);
          if (const std::size_t at = echo.find("--hashSecret=k"); at != std::string::npos) {
            echo.replace(at, 14, "--hashSecret=********");
          }
          EXPECT_EQ(p.out.substr(0, echo.size()), echo);
          Leftovers r;
          r.out = Stable(WithoutEcho(p.out));
          r.err = Stable(p.err);
          r.status = p.status;
          r.manifest = Stable(ReadIfThere(cwd + "/manifest.txt"));
          r.report = Stable(ReadIfThere(cwd + "/output.txt"));
          r.diff = ReadIfThere(cwd + "/diff.txt");
          return r;
        };
        auto expectSame = [](const Leftovers& a, const Leftovers& b) {
          EXPECT_EQ(a.out, b.out);
          EXPECT_EQ(a.err, b.err);
          EXPECT_EQ(a.status, b.status);
          EXPECT_EQ(a.manifest, b.manifest);
          EXPECT_EQ(a.report, b.report);
          EXPECT_EQ(a.diff, b.diff);
        };

        const Args sign = Join(Join({"sign"}, config.sign), {tree});
        const Leftovers signedOne = run(one, "1", sign);
        const Leftovers signedFour = run(four, "4", sign);
        expectSame(signedOne, signedFour);

        if (signedOne.status == 0) {
          if (c.change) c.change(tree);
          // Both validate against the same manifest.
          fs::copy_file(one + "/manifest.txt", four + "/manifest.txt",
                        fs::copy_options::overwrite_existing);
          const Args validate = Join(Join({"validate"}, config.validate), {tree});
          expectSame(run(one, "1", validate), run(four, "4", validate));
        }
        c.cleanUp(tree);
      }
    }
  }
}

TEST_F(Jobs, TheCasesReachTheirFailures) {
  // The comparison above is only as good as its cases: make sure they fail
  // the way they are meant to.
  struct Expect {
    std::string caseName;
    Args sign;
    int status;
    std::string line;
  };
  const std::vector<Expect> expects = {
      // Entries without content never stop a run.
      {"socket deep down", {"--crc=CRC-32"}, 0, "SUCCESS - Signing\n"},
      {"socket deep down", {"--hash=SHA256"}, 0, "SUCCESS - Signing\n"},
      {"socket in the top folder", {"--crc=CRC-32"}, 0, "SUCCESS - Signing\n"},
      {"folder link read as a file", {"--hash=MD5"}, 0, "SUCCESS - Signing\n"},
      // A regular file that cannot be read stops a CRC and leaves a hash
      // signing incomplete (status 3).
      {"file that cannot be read deep down",
       {"--crc=CRC-32"},
       1,
       "There was an error signing.  Error parsing directory many\n"},
      {"file that cannot be read deep down", {"--hash=SHA256"}, 3, "ERROR - Could not sign file "},
      {"file that cannot be read in the top folder",
       {"--crc=CRC-32"},
       1,
       "There was an error signing.  Error signing file m.mem\n"},
      {"folder whose path is too long", {"--crc=CRC-32"}, 1, "File name too long\n"},
      {"nested tree, changed",
       {"--crc=CRC-16/SAS", "--sasSeed=not-hex"},
       0,
       "The Sas seed was incorrect, using 0000\n"},
  };
  for (const Expect& e : expects) {
    SCOPED_TRACE(e.caseName + " / " + e.sign[0]);
    for (const TreeCase& c : Cases()) {
      if (c.name != e.caseName) continue;
      TempDir place;
      const std::string tree = place / "tree";
      fs::create_directories(tree);
      c.make(tree);
      ProcessResult r = QuilletIn(place.path(), Join(Join({"--jobs=4", "sign"}, e.sign), {tree}));
      EXPECT_EQ(r.status, e.status);
      EXPECT_NE(r.out.find(e.line), std::string::npos) << r.out.substr(0, 2000);
      c.cleanUp(tree);
    }
  }
}

}  // namespace
}  // namespace quillet::testing
