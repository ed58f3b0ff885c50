// quillet-mpi under mpirun on this machine with 1, 2 and 4 ranks against
// one quillet process on the same trees: the same manifest, report, diff
// file, checksum list, JSON verdict, console lines and exit status (every
// rank's), with only the run's reference, the report's run dates and the
// program's name set aside; and the faults of one rank ending the run on
// every rank with a fatal line that names it.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "e2e/e2e_support.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

std::string Pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 2654435761u + seed) >> 11);
  return s;
}

std::string ReadIfThere(const std::string& path) {
  return fs::exists(path) ? ReadFile(path) : std::string("<none>");
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// The text with what differs between two runs of the same work set aside:
// the program's path and name, elapsed times, report run dates, and what
// Normalized sets aside (references, dates, the manifest's authentication).
std::string Stable(std::string text) {
  static const std::regex elapsed(" - Elapsed-[^\n]+");
  static const std::regex reportDate("^(UTC )?Date:[^\r\n]*", std::regex::multiline);
  // A stopped run's fatal line, as the JSON verdict quotes it.
  static const std::regex quotedStamp("\"[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:]{8} ");
  text = std::regex_replace(text, elapsed, " - Elapsed-<T>");
  text = std::regex_replace(text, quotedStamp, "\"<STAMP> ");
  // A report row's file date, as the manifest's dates are set aside: the
  // file that cannot be read is /proc/self/mem, dated when the process that
  // looks at it began.
  static const std::regex rowDate("^[0-9]{1,2}/[0-9]{1,2}/[0-9]{4} +[0-9]{2}:[0-9]{2}:[0-9]{2}",
                                  std::regex::multiline);
  text = std::regex_replace(text, rowDate, "<ROW DATE>");
  text = std::regex_replace(text, reportDate, "<REPORT DATE>");
  text = ReplaceAll(std::move(text), QUILLET_MPI_BINARY, "<PROGRAM>");
  text = ReplaceAll(std::move(text), QUILLET_BINARY, "<PROGRAM>");
  text = ReplaceAll(std::move(text), "quillet-mpi: ", "quillet: ");
  return Normalized(text);
}

// Everything a run leaves behind.
struct Leftovers {
  std::string out;
  std::string err;
  int status = -1;
  std::vector<int> rankStatus;  // every rank's, for the spread runs
  std::string manifest;
  std::string report;
  std::string diff;
  std::string sums;
  std::string json;
};

void ExpectSame(const Leftovers& one, const Leftovers& spread) {
  EXPECT_EQ(one.out, spread.out);
  EXPECT_EQ(one.err, spread.err);
  EXPECT_EQ(one.status, spread.status);
  for (const int status : spread.rankStatus) EXPECT_EQ(status, one.status);
  EXPECT_EQ(one.manifest, spread.manifest);
  EXPECT_EQ(one.report, spread.report);
  EXPECT_EQ(one.diff, spread.diff);
  EXPECT_EQ(one.sums, spread.sums);
  EXPECT_EQ(one.json, spread.json);
}

// What a run in `cwd` printed and wrote, stable, with `cwd` itself (named in
// notes) set aside.
Leftovers Collect(const std::string& cwd, const ProcessResult& p) {
  const auto stable = [&cwd](std::string text) {
    return ReplaceAll(Stable(std::move(text)), cwd, "<CWD>");
  };
  Leftovers r;
  r.out = stable(p.out);
  r.err = stable(p.err);
  r.status = p.status;
  r.manifest = stable(ReadIfThere(cwd + "/manifest.txt"));
  r.report = stable(ReadIfThere(cwd + "/output.txt"));
  r.diff = stable(ReadIfThere(cwd + "/diff.txt"));
  r.sums = ReadIfThere(cwd + "/sums.txt");
  r.json = stable(ReadIfThere(cwd + "/verdict.json"));
  return r;
}

// The mpirun line for `ranks` ranks of quillet-mpi, each rank's exit status
// kept in `cwd`/status.<rank> (mpirun itself then always ends with 0, so
// that no rank is stopped by it before it says how it ended).
Args Mpirun(int ranks, const Args& args) {
  Args line = {"--allow-run-as-root",
               "--oversubscribe",
               "-n",
               std::to_string(ranks),
               "/bin/sh",
               "-c",
               "\"$0\" \"$@\"; echo $? > status.$OMPI_COMM_WORLD_RANK; exit 0",
               QUILLET_MPI_BINARY};
  line.insert(line.end(), args.begin(), args.end());
  return line;
}

class Spread : public EndToEnd {
 protected:
  // Runs quillet-mpi on `ranks` ranks in `cwd`.
  Leftovers RunSpread(const std::string& cwd, int ranks, const Args& args) {
    for (int r = 0; r < ranks; ++r) fs::remove(cwd + "/status." + std::to_string(r));
    const ProcessResult p = RunProcess(QUILLET_MPIRUN, Mpirun(ranks, args), cwd);
    EXPECT_EQ(p.status, 0) << p.err;
    Leftovers r = Collect(cwd, p);
    r.status = -1;
    for (int rank = 0; rank < ranks; ++rank) {
      const std::string name = cwd + "/status." + std::to_string(rank);
      const std::string text = ReadIfThere(name);
      r.rankStatus.push_back(text == "<none>" ? -1 : std::stoi(text));
      fs::remove(name);
    }
    if (!r.rankStatus.empty()) r.status = r.rankStatus[0];
    return r;
  }
  Leftovers RunOne(const std::string& cwd, const Args& args) {
    return Collect(cwd, QuilletIn(cwd, args));
  }
};

// One tree, and what changes in it before it is validated.
struct TreeCase {
  std::string name;
  std::function<void(const std::string& tree)> make;
  std::function<void(const std::string& tree)> change;
};

void Write(const std::string& tree, const std::string& relative, std::string_view content) {
  WriteOver(tree + "/" + relative, content);
}

std::vector<TreeCase> Trees() {
  const auto addOne = [](const std::string& t) { Write(t, "added.txt", "new\n"); };
  return {
      {"empty", [](const std::string&) {}, addOne},
      {"one file", [](const std::string& t) { Write(t, "only.txt", "only\n"); },
       [](const std::string& t) { Write(t, "only.txt", "ONLY\n"); }},
      {"deep",
       [](const std::string& t) {
         std::string at = t;
         for (int d = 0; d < 40; ++d) {
           at += "/d" + std::to_string(d);
           WriteOver(at + "/f.txt", "level " + std::to_string(d));
         }
       },
       [](const std::string& t) {
         fs::remove_all(t +
                        "/d0/d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12/d13/d14/d15/d16/d17/d18/d19/"
                        "d20/d21/d22/d23/d24/d25/d26/d27/d28/d29/d30/d31/d32/d33");
       }},
      {"wide",
       [](const std::string& t) {
         for (int f = 0; f < 700; ++f) {
           Write(t, "f" + std::to_string(f) + (f % 3 == 0 ? ".TXT" : ".txt"),
                 Pattern(static_cast<std::size_t>(f) * 13, static_cast<unsigned>(f)));
         }
         for (int d = 0; d < 60; ++d) Write(t, "D" + std::to_string(d) + "/x", std::to_string(d));
       },
       [](const std::string& t) {
         Write(t, "f333.txt", "changed");
         fs::remove(t + "/f334.txt");
         Write(t, "D7/y", "appeared");
       }},
      {"sizes from 0 bytes to several MiB",
       [](const std::string& t) {
         const std::size_t sizes[] = {0, 1, 4095, 4096, 65537, 1 << 20, (3 << 20) + 7, 6 << 20};
         unsigned seed = 1;
         for (const std::size_t size : sizes) {
           Write(t, "s" + std::to_string(size), Pattern(size, seed++));
         }
       },
       [](const std::string& t) { Write(t, "s65537", Pattern(65537, 99)); }},
      {"entries without content",
       [](const std::string& t) {
         Write(t, "sub/real.txt", "real");
         fs::create_symlink(t + "/nowhere", t + "/dangling");
         fs::create_directory_symlink(t + "/sub", t + "/folder-link");
         ::mkfifo((t + "/sub/pipe").c_str(), 0644);
       },
       [](const std::string& t) {
         fs::remove(t + "/dangling");
         ::mkfifo((t + "/pipe2").c_str(), 0644);
       }},
      // Root reads past permission bits: a file that cannot be read is
      // /proc/self/mem behind a link, whose reading fails for everyone.
      {"unreadable entries",
       [](const std::string& t) {
         Write(t, "a.txt", "a");
         Write(t, "deep/b.txt", "b");
         fs::create_symlink("/proc/self/mem", t + "/deep/mem");
       },
       [](const std::string& t) { Write(t, "deep/b.txt", "B"); }},
  };
}

struct Config {
  std::string name;
  Args sign;
  Args validate;
};

std::vector<Config> Configs(const std::string& key) {
  return {
      {"CRC", {"sign", "--crc=CRC-32"}, {"validate"}},
      {"keyed hash, ZIR, JSON",
       {"sign", "--hash=SHA512", "--hashSecretFile=" + key, "--sorttype=ZIR"},
       {"validate", "--hashSecretFile=" + key, "--json=verdict.json"}},
      {"hash with a checksum list",
       {"sign", "--hash=SHA256", "--sums=sums.txt"},
       {"validate", "--json=verdict.json"}},
      {"verbose, going on past errors",
       {"--verbose", "--continueOnError", "sign", "--hash=MD5"},
       {"--verbose", "validate"}},
  };
}

Args With(Args args, const std::string& last) {
  args.push_back(last);
  return args;
}

TEST_F(Spread, ManyRanksWriteWhatOneProcessWrites) {
  const std::string key = scratch.WriteFile("key", "a key from a file\n");
  for (const TreeCase& tree : Trees()) {
    const std::vector<Config> configs = Configs(key);
    for (std::size_t c = 0; c < configs.size(); ++c) {
      const Config& config = configs[c];
      SCOPED_TRACE(tree.name + " / " + config.name);
      TempDir place;
      const std::string root = place / "tree";
      fs::create_directories(root);
      tree.make(root);
      const std::string one = place.MakeDir("one");
      const std::vector<int> rankCounts = c == 0 ? std::vector<int>{1, 2, 4} : std::vector<int>{4};
      const Leftovers signedOnce = RunOne(one, With(config.sign, root));
      std::vector<std::string> spreadDirs;
      for (const int ranks : rankCounts) {
        SCOPED_TRACE(std::to_string(ranks) + " ranks, sign");
        spreadDirs.push_back(place.MakeDir("n" + std::to_string(ranks)));
        ExpectSame(signedOnce, RunSpread(spreadDirs.back(), ranks, With(config.sign, root)));
      }
      tree.change(root);
      const Leftovers validatedOnce = RunOne(one, With(config.validate, root));
      for (std::size_t i = 0; i < rankCounts.size(); ++i) {
        SCOPED_TRACE(std::to_string(rankCounts[i]) + " ranks, validate");
        ExpectSame(validatedOnce,
                   RunSpread(spreadDirs[i], rankCounts[i], With(config.validate, root)));
      }
    }
  }
}

TEST_F(Spread, ASingleFileIsSignedAndValidatedAsByOneProcess) {
  const std::string file = scratch.WriteFile("f.bin", Pattern(3 << 20, 5));
  const std::string one = scratch.MakeDir("one");
  const std::string four = scratch.MakeDir("four");
  ExpectSame(RunOne(one, {"sign", "--crc=CRC64_XZ", file}),
             RunSpread(four, 4, {"sign", "--crc=CRC64_XZ", file}));
  WriteOver(file, "changed");
  ExpectSame(RunOne(one, {"validate", file}), RunSpread(four, 4, {"validate", file}));
}

// A key on the command line would show in every node's process list: it is
// refused before anything is read or written, on every rank.
TEST_F(Spread, AKeyOnTheCommandLineIsRefused) {
  scratch.WriteFile("tree/a.txt", "a");
  const std::string tree = scratch / "tree";
  for (const Args& args : {Args{"sign", "--hash=SHA256", "--hashSecret=k", tree},
                           Args{"validate", "--hashSecret", "k", tree}}) {
    SCOPED_TRACE(args[1]);
    const Leftovers r = RunSpread(scratch.path(), 2, args);
    EXPECT_EQ(r.rankStatus, (std::vector<int>{1, 1}));
    EXPECT_EQ(r.err,
              "quillet: error: --hashSecret: quillet-mpi takes a key only from a file "
              "(--hashSecretFile): a key on the command line shows in the process list of every "
              "machine the run starts on\n");
    EXPECT_EQ(r.out.find("k "), std::string::npos);
    EXPECT_FALSE(Exists("manifest.txt"));
  }
}

// Rank 1 given another command line than rank 0 (mpirun's "a : b" form)
// stands for a node whose key file is missing or holds another key.
TEST_F(Spread, ARankThatCannotSignAsRankZeroEndsTheRunOnEveryRank) {
  scratch.WriteFile("tree/a.txt", "a");
  const std::string tree = scratch / "tree";
  const std::string key = scratch.WriteFile("key", "one key\n");
  const std::string other = scratch.WriteFile("other", "another key\n");
  scratch.WriteFile("manifest.txt", "an earlier manifest");
  struct Case {
    std::string name;
    std::string rankOneKey;
    std::string fatal;  // after the log stamp
  };
  const std::vector<Case> cases = {
      {"missing key file", scratch / "missing",
       "rank 1: --hashSecretFile: open " + (scratch / "missing") + ": No such file or directory"},
      {"another key", other,
       "rank 1: it signs otherwise than rank 0 with the same algorithm (is its key file another "
       "one?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Args zero = {"sign", "--hash=SHA256", "--hashSecretFile=" + key, tree};
    const Args oneArgs = {"sign", "--hash=SHA256", "--hashSecretFile=" + c.rankOneKey, tree};
    Args line = Mpirun(1, zero);
    line.push_back(":");
    const Args second = Mpirun(1, oneArgs);
    line.insert(line.end(), second.begin() + 2, second.end());  // without the global flags
    const ProcessResult p = RunProcess(QUILLET_MPIRUN, line, scratch.path());
    EXPECT_EQ(p.status, 0) << p.err;
    EXPECT_EQ(ReadIfThere(scratch / "status.0"), "1\n");
    EXPECT_EQ(ReadIfThere(scratch / "status.1"), "1\n");
    EXPECT_EQ(Stable(p.err), "<STAMP> " + c.fatal + "\n");
    // Nothing was written in place of the earlier manifest.
    EXPECT_TRUE(Read("manifest.txt") == "an earlier manifest");
  }
}

// Rank 1 in a mount namespace of its own, where the folder that holds the
// tree is an empty file system: a node that does not see the tree. The tree
// holds no file to sign, so only the crawl, which asks that rank for
// listings too, can find out.
TEST_F(Spread, ARankThatDoesNotSeeTheTreeEndsTheRunOnEveryRank) {
  if (!RunningAsRoot() || Shell(scratch.path(), "unshare -m true").status != 0) {
    GTEST_SKIP() << "needs root and mount namespaces (unshare -m)";
  }
  scratch.MakeDir("hidden/tree/sub/deeper");
  const std::string hidden = scratch / "hidden";
  const std::string tree = hidden + "/tree";
  const Args command = {"sign", "--crc=CRC-32", tree};
  Args line = Mpirun(1, command);
  const Args blind = {"-n",
                      "1",
                      "/usr/bin/unshare",
                      "-m",
                      "/bin/sh",
                      "-c",
                      "mount -t tmpfs none " + hidden +
                          " && \"$0\" \"$@\"; echo $? > status.$OMPI_COMM_WORLD_RANK; exit 0",
                      QUILLET_MPI_BINARY};
  line.push_back(":");
  line.insert(line.end(), blind.begin(), blind.end());
  line.insert(line.end(), command.begin(), command.end());
  const ProcessResult p = RunProcess(QUILLET_MPIRUN, line, scratch.path());
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(ReadIfThere(scratch / "status.0"), "1\n");
  EXPECT_EQ(ReadIfThere(scratch / "status.1"), "1\n");
  EXPECT_EQ(Stable(p.err),
            "<STAMP> rank 1: cannot read the tree: stat " + tree + ": No such file or directory\n");
  EXPECT_FALSE(Exists("manifest.txt"));
}

// Rank 1 killed (at once, or while the run is under way): the job ends on
// every rank instead of waiting for it, with a status other than 0, and the
// earlier manifest stays whole.
TEST_F(Spread, ARankThatDiesEndsTheJobAndLeavesTheEarlierFilesWhole) {
  for (int f = 0; f < 3000; ++f) {
    scratch.WriteFile("tree/d" + std::to_string(f % 30) + "/f" + std::to_string(f),
                      Pattern(4096, static_cast<unsigned>(f)));
  }
  const std::string tree = scratch / "tree";
  for (const std::string lifetime : {"0.01", "0.3"}) {
    SCOPED_TRACE(lifetime + " s");
    scratch.WriteFile("manifest.txt", "an earlier manifest");
    const Args line = {"120",
                       QUILLET_MPIRUN,
                       "--allow-run-as-root",
                       "--oversubscribe",
                       "-n",
                       "1",
                       QUILLET_MPI_BINARY,
                       "sign",
                       "--crc=CRC-32",
                       tree,
                       ":",
                       "-n",
                       "1",
                       "/usr/bin/timeout",
                       "-s",
                       "KILL",
                       lifetime,
                       QUILLET_MPI_BINARY,
                       "sign",
                       "--crc=CRC-32",
                       tree};
    const ProcessResult p = RunProcess("/usr/bin/timeout", line, scratch.path());
    EXPECT_NE(p.status, 0);
    EXPECT_NE(p.status, 124) << "the job did not end";
    EXPECT_TRUE(Read("manifest.txt") == "an earlier manifest");
  }
}

}  // namespace
}  // namespace quillet::testing
