// The files a run writes, seen from outside: never lost when the run is
// killed, never written through a link or into another user's file, never
// waited on, never named twice, and a diff file that cannot be written fails
// the run. A run that holds a key cannot be looked into.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "e2e/e2e_support.h"

namespace quillet::testing {
namespace {

using Args = std::vector<std::string>;
namespace fs = std::filesystem;

constexpr const char* kTimeout = "/usr/bin/timeout";
constexpr std::string_view kUnfinished = ".quillet-unfinished-";
constexpr uid_t kNobody = 65534;

// The names in `dir` that are temporaries of an unfinished replacement.
std::vector<std::string> Temporaries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name.find(kUnfinished) != std::string::npos) names.push_back(name);
  }
  return names;
}

class OutputFiles : public EndToEnd {
 protected:
  void SetUp() override {
    if (::access(kTimeout, X_OK) != 0) GTEST_SKIP() << kTimeout << " is needed to bound the runs";
    tree = scratch / "tree";
    scratch.WriteFile("tree/a.txt", "alpha\n");
    scratch.WriteFile("tree/sub/b.txt", "bravo\n");
  }

  // Runs quillet and kills it after `seconds`: a run that waits fails the
  // test with status 124 instead of hanging it.
  ProcessResult Bounded(const Args& args, int seconds = 60,
                        const std::function<void()>& inChild = {}) {
    Args all = {std::to_string(seconds), QUILLET_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    return RunProcess(kTimeout, all, scratch.path(), inChild);
  }

  // The echo line of `args` as the bounded run prints it.
  static std::string EchoOf(const Args& args) { return Echo(args); }

  std::string tree;
};

// ---------------------------------------------------------------------------
// Interrupted runs

TEST_F(OutputFiles, AKilledSignLeavesTheOldManifestOrTheNewOneNeverAPart) {
  // A manifest of several megabytes, so that a run spends a while writing it.
  const std::string big = scratch / "big";
  for (int i = 0; i < 12000; ++i) {
    scratch.WriteFile(
        "big/d" + std::to_string(i % 40) + "/file-with-a-longish-name-" + std::to_string(i),
        std::to_string(i));
  }
  const Args makeOld = {"sign", "--crc=CRC-32", "--manifest=manifest.txt", "--output=old.txt", big};
  ASSERT_EQ(Quillet(makeOld).status, 0);
  const std::string old = Read("manifest.txt");
  // The new content differs in substance, not only in its run reference.
  scratch.WriteFile("big/d0/new-file", "new");
  ASSERT_EQ(
      Quillet({"sign", "--crc=CRC-32", "--manifest=reference.txt", "--output=r.txt", big}).status,
      0);
  const std::string fresh = Normalized(Read("reference.txt"));
  ASSERT_NE(Normalized(old), fresh);

  std::mt19937 random(20261217);
  const Args args = {"sign", "--crc=CRC-32", "--manifest=manifest.txt", "--output=new.txt", big};
  int killedWhileWriting = 0;
  for (int trial = 0; trial < 24; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const int sig = trial % 3 == 0 ? SIGKILL : trial % 3 == 1 ? SIGINT : SIGTERM;
    Args argv = {QUILLET_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = StartProcess(QUILLET_BINARY, argv, scratch.path(), false).pid;
    // Half the trials strike once the temporary has appeared (while the
    // manifest is being written), the others at any moment of the run.
    if (trial % 2 == 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (Temporaries(scratch.path()).empty() && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
      }
      killedWhileWriting += Temporaries(scratch.path()).empty() ? 0 : 1;
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
    }
    ::kill(pid, sig);
    int status = 0;
    ::waitpid(pid, &status, 0);

    const std::string now = Read("manifest.txt");
    const bool isOld = now == old;
    const bool isNew = Normalized(now) == fresh;
    EXPECT_TRUE(isOld || isNew) << "a manifest of " << now.size() << " bytes is neither";
    const std::vector<std::string> left = Temporaries(scratch.path());
    if (sig == SIGKILL) {
      // Nothing can clean up after SIGKILL: at most the temporaries of the
      // manifest and of the report (written at the same time), named as such.
      EXPECT_LE(left.size(), 2u);
      for (const std::string& name : left) {
        EXPECT_TRUE(name.starts_with("manifest.txt.") || name.starts_with("new.txt.")) << name;
        fs::remove(scratch / name);
      }
    } else {
      EXPECT_TRUE(left.empty()) << left.front();
    }
    // Start every trial from the old manifest again.
    WriteOver(scratch / "manifest.txt", old);
  }
  EXPECT_GT(killedWhileWriting, 0) << "no trial struck while the manifest was being written";
}

// ---------------------------------------------------------------------------
// What stands at an output name

TEST_F(OutputFiles, ALinkAtAnOutputNameIsReplacedAndItsTargetKept) {
  // One link each: two names that lead to the same file would name it twice.
  for (const std::string name : {"manifest.txt", "output.txt", "diff.txt"}) {
    const std::string keep = scratch.WriteFile("private/" + name, "not to be overwritten");
    ASSERT_EQ(::chmod(keep.c_str(), 0600), 0);
    if (name != "diff.txt") {
      ASSERT_EQ(::symlink(keep.c_str(), (scratch / name).c_str()), 0);
    }
  }
  ProcessResult r = Bounded({"sign", "--crc=CRC-32", tree});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ASSERT_EQ(::symlink((scratch / "private/diff.txt").c_str(), (scratch / "diff.txt").c_str()), 0);
  r = Bounded({"validate", tree});
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  for (const std::string name : {"manifest.txt", "output.txt", "diff.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Read("private/" + name), "not to be overwritten");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(scratch / name)));
  }
  EXPECT_NE(Read("manifest.txt").find("\"Algorithm\": \"CRC-32\""), std::string::npos);
  EXPECT_EQ(Read("diff.txt"), "");
}

TEST_F(OutputFiles, SpecialEntriesAtAnOutputNameAreRefusedWithoutWaiting) {
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", "--manifest=m.json", "--output=r.txt", tree}).status,
            0);
  struct Kind {
    std::string name;
    std::string described;
    std::function<void(const std::string&)> make;
  };
  const std::vector<Kind> kinds = {
      {"fifo", "a named pipe (FIFO)",
       [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
      {"folder", "a folder", [](const std::string& p) { fs::create_directory(p); }},
      {"device", "a device",
       [](const std::string& p) {
         if (RunningAsRoot()) {
           ASSERT_EQ(::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);  // like /dev/null
         } else {
           GTEST_SKIP() << "needs root to make a device";
         }
       }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string refused = [&] {
      return ": " + kind.described + ", not a regular file; it is left as it is";
    }();

    const std::string manifest = kind.name + ".manifest";
    kind.make(scratch / manifest);
    if (IsSkipped()) return;
    // Every output is looked at before anything is read: a command-line error.
    Args args = {"sign", "--crc=CRC-32", "--manifest=" + manifest, "--output=r2.txt", tree};
    ProcessResult r = Bounded(args, 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, EchoOf(args));
    EXPECT_EQ(r.err, "quillet: error: --manifest: replace " + manifest + refused + "\n");

    const std::string report = kind.name + ".report";
    kind.make(scratch / report);
    args = {"sign", "--crc=CRC-32", "--manifest=m2.json", "--output=" + report, tree};
    r = Bounded(args, 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, EchoOf(args));
    EXPECT_EQ(r.err, "quillet: error: --output: replace " + report + refused + "\n");

    const std::string diff = kind.name + ".diff";
    kind.make(scratch / diff);
    args = {"validate", "--manifest=m.json", "--diff=" + diff, tree};
    r = Bounded(args, 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, EchoOf(args));
    EXPECT_EQ(r.err, "quillet: error: --diff: replace " + diff + refused + "\n");

    for (const std::string& name : {manifest, report, diff}) {
      const fs::file_status status = fs::symlink_status(scratch / name);
      EXPECT_FALSE(fs::is_regular_file(status)) << name << " was replaced";
    }
  }
  EXPECT_TRUE(Temporaries(scratch.path()).empty());
}

TEST_F(OutputFiles, AnotherUsersEntryInAStickyFolderIsNeverWritten) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to plant another user's files";
  const std::string shared = scratch.MakeDir("shared");
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", "--manifest=m.json", "--output=r.txt", tree}).status,
            0);
  // Files another user planted, open to everybody, and a link of theirs.
  for (const std::string name : {"manifest.txt", "output.txt", "diff.txt"}) {
    const std::string path = scratch.WriteFile("shared/" + name, "planted " + name);
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
  }
  const std::string link = shared + "/link.txt";
  ASSERT_EQ(::symlink((scratch / "m.json").c_str(), link.c_str()), 0);
  ASSERT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);
  const std::string refused =
      ": belongs to another user in the sticky folder shared; it is left "
      "as it is";

  Args args = {"sign", "--crc=CRC-32", "--manifest=shared/manifest.txt", "--output=r2.txt", tree};
  ProcessResult r = Bounded(args);
  EXPECT_EQ(r.status, 1);
  // Refused before anything is read, as a command-line error.
  EXPECT_EQ(r.out, EchoOf(args));
  EXPECT_EQ(r.err, "quillet: error: --manifest: replace shared/manifest.txt" + refused + "\n");

  args = {"sign", "--crc=CRC-32", "--manifest=m2.json", "--output=shared/output.txt", tree};
  r = Bounded(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quillet: error: --output: replace shared/output.txt" + refused + "\n");

  args = {"validate", "--manifest=m.json", "--diff=shared/diff.txt", tree};
  r = Bounded(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, EchoOf(args));
  EXPECT_EQ(r.err, "quillet: error: --diff: replace shared/diff.txt" + refused + "\n");

  args = {"sign", "--crc=CRC-32", "--manifest=shared/link.txt", "--output=r3.txt", tree};
  r = Bounded(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quillet: error: --manifest: replace shared/link.txt" + refused + "\n");

  for (const std::string name : {"manifest.txt", "output.txt", "diff.txt"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Read("shared/" + name), "planted " + name);
    struct stat st {};
    ASSERT_EQ(::stat((shared + "/" + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kNobody);
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(Temporaries(shared).empty());
}

// ---------------------------------------------------------------------------
// Files named twice

TEST_F(OutputFiles, FilesNamedTwiceAreACommandLineErrorAndNothingIsWritten) {
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", "--output=keep-report.txt", tree}).status, 0);
  scratch.WriteFile("key", "Sesame\n");
  scratch.MakeDir("sub");
  scratch.WriteFile("out.txt", "a report");
  ASSERT_EQ(::symlink("manifest.txt", (scratch / "alias.txt").c_str()), 0);
  ASSERT_EQ(::symlink("out.txt", (scratch / "out-alias.txt").c_str()), 0);
  ASSERT_EQ(::link((scratch / "key").c_str(), (scratch / "key-hardlink").c_str()), 0);
  struct Case {
    Args args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"sign", "--crc=CRC-32", "--manifest=x.txt", "--output=x.txt", tree},
       "--manifest and --output name the same file \"x.txt\""},
      {{"sign", "--crc=CRC-32", "--manifest=sub/../new.txt", "--output=./new.txt", tree},
       "--manifest and --output name the same file \"sub/../new.txt\""},
      {{"sign", "--crc=CRC-32", "--output=manifest.txt", tree},
       "--manifest and --output name the same file \"manifest.txt\""},
      {{"sign", "--hash=SHA256", "--hashSecretFile=key", "--manifest=key", tree},
       "--manifest and --hashSecretFile name the same file \"key\""},
      {{"sign", "--hash=SHA256", "--hashSecretFile=key-hardlink", "--output=key", tree},
       "--output and --hashSecretFile name the same file \"key\""},
      {{"sign", "--crc=CRC-32", "--manifest=out-alias.txt", "--output=out.txt", tree},
       "--manifest and --output name the same file \"out-alias.txt\""},
      {{"validate", "--diff=manifest.txt", tree},
       "--manifest and --diff name the same file \"manifest.txt\""},
      {{"validate", "--manifest=alias.txt", "--diff=manifest.txt", tree},
       "--manifest and --diff name the same file \"alias.txt\""},
      {{"validate", "--hashSecretFile=key", "--diff=key", tree},
       "--hashSecretFile and --diff name the same file \"key\""},
      {{"validate", "--manifest=key", "--hashSecretFile=key", tree},
       "--manifest and --hashSecretFile name the same file \"key\""},
  };
  const std::string manifest = Read("manifest.txt");
  const std::string report = Read("keep-report.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ProcessResult r = Bounded(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, EchoOf(c.args));
    EXPECT_EQ(r.err, "quillet: error: " + c.message + "\n");
  }
  EXPECT_EQ(Read("manifest.txt"), manifest);
  EXPECT_EQ(Read("keep-report.txt"), report);
  EXPECT_EQ(Read("key"), "Sesame\n");
  EXPECT_EQ(Read("out.txt"), "a report");
  for (const std::string name : {"x.txt", "new.txt", "diff.txt", "output.txt"}) {
    EXPECT_FALSE(Exists(name)) << name;
  }
}

// ---------------------------------------------------------------------------
// Write errors on the diff file

TEST_F(OutputFiles, ADiffFileCutShortFailsTheRunAndKeepsTheEarlierOne) {
  for (int i = 0; i < 200; ++i) scratch.WriteFile("tree/many/f" + std::to_string(i), "v1");
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", tree}).status, 0);
  for (int i = 0; i < 200; ++i) scratch.WriteFile("tree/many/f" + std::to_string(i), "v2");
  scratch.WriteFile("diff.txt", "the earlier diff");
  // Files may not grow past 4 KiB: the diff of 200 changed files does not fit.
  const auto limit = [] {
    const rlimit small{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &small);
  };
  const Args args = {"validate", tree};
  ProcessResult r = Bounded(args, 60, limit);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, EchoOf(args) + "Files did not match\nFAIL - Validation Not Successful\n");
  const std::string counts =
      "quillet: note: 200 changed, 0 missing and 0 extra files; 0 missing, 0 extra and 0 "
      "unreadable folders; 2 differing folder signatures; ";
  // The note does not send the reader to a diff file that was not written.
  EXPECT_EQ(Normalized(r.err),
            "<STAMP> Could not write the diff file: write diff.txt: File too large\n" + counts +
                "the differences are in no file: the diff file diff.txt could not be written\n");
  EXPECT_EQ(Read("diff.txt"), "the earlier diff");
  EXPECT_TRUE(Temporaries(scratch.path()).empty());

  // The same validation without the limit writes the whole diff.
  r = Bounded(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, counts + "the differences are in diff.txt\n");
  EXPECT_GT(Read("diff.txt").size(), 4096u);
}

// ---------------------------------------------------------------------------
// A standard output that cannot be written

TEST_F(OutputFiles, AStandardOutputThatCannotBeWrittenStillGetsEveryFileWritten) {
  struct Stdout {
    const char* what;
    std::function<void()> inChild;  // puts standard output in that state
    const char* reason;
  };
  const std::vector<Stdout> outs = {
      // `quillet … | head -1`: the reader is gone, SIGPIPE as a shell leaves it.
      {"a closed pipe",
       [] {
         ::signal(SIGPIPE, SIG_DFL);
         int ends[2];
         if (::pipe(ends) != 0) ::_exit(126);
         ::close(ends[0]);
         ::dup2(ends[1], 1);
         ::close(ends[1]);
       },
       "Broken pipe"},
      // `quillet … > file` on a full disk.
      {"a full disk",
       [] {
         const int full = ::open("/dev/full", O_WRONLY);
         if (full < 0) ::_exit(126);
         ::dup2(full, 1);
         ::close(full);
       },
       "No space left on device"},
  };
  struct Run {
    Args args;
    std::vector<std::string> files;  // every file the run writes
    int status;                      // 4 for a run that did all it had to, else its own
    const char* json;                // what the JSON verdict says, if one is written
  };
  const std::vector<Run> runs = {
      {{"sign", "--hash=SHA256", "--sums=SUMS", "tree"},
       {"manifest.txt", "output.txt", "SUMS"},
       4,
       nullptr},
      {{"validate", "--json=v.json", "tree"}, {"diff.txt", "v.json"}, 4, "SUCCESS"},
      {{"validate", "--json=v.json", "nothere"}, {"v.json"}, 1, "STOPPED"},  // a stop keeps its 1
  };
  for (const Stdout& out : outs) {
    for (const Run& run : runs) {
      SCOPED_TRACE(std::string(out.what) + ": " + run.args[0] + " " + run.args.back());
      for (const std::string& file : run.files) scratch.WriteFile(file, "earlier");
      const ProcessResult r = Bounded(run.args, 60, out.inChild);
      EXPECT_EQ(r.status, run.status) << r.err;
      EXPECT_TRUE(r.err.ends_with("quillet: note: standard output could not be written (" +
                                  std::string(out.reason) + "); the lines from then on are lost\n"))
          << r.err;
      for (const std::string& file : run.files) EXPECT_NE(Read(file), "earlier") << file;
      if (run.json != nullptr) {
        EXPECT_NE(Read("v.json").find("\"verdict\": \"" + std::string(run.json) + "\""),
                  std::string::npos)
            << Read("v.json");
      }
      EXPECT_TRUE(Temporaries(scratch.path()).empty());
    }
    // A failed validation keeps its status 1, its diff file and its verdict.
    scratch.WriteFile("tree/a.txt", "changed\n");
    scratch.WriteFile("v.json", "earlier");
    const ProcessResult failed = Bounded({"validate", "--json=v.json", "tree"}, 60, out.inChild);
    EXPECT_EQ(failed.status, 1) << failed.err;
    EXPECT_NE(Read("diff.txt").find("a.txt"), std::string::npos);
    EXPECT_NE(Read("v.json").find("\"verdict\": \"FAIL\""), std::string::npos);
    scratch.WriteFile("tree/a.txt", "alpha\n");
  }
  // With a reader that stays, the same sign prints its lines and exits with 0.
  const ProcessResult r = Bounded({"sign", "--hash=SHA256", "--sums=SUMS", "tree"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// ---------------------------------------------------------------------------
// A process that holds a key

// Starts quillet as the user nobody with `args`, standard output on a pipe
// that nobody reads, so that a verbose run over a big tree waits there.
StartedProcess StartAsNobody(const std::string& cwd, const Args& args) {
  Args argv = {QUILLET_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return StartProcess(QUILLET_BINARY, argv, cwd, true, [] {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(127);
  });
}

// Whether a process of the user nobody may attach to `pid` with ptrace.
bool NobodyMayTrace(pid_t pid) {
  const pid_t tracer = ::fork();
  if (tracer == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
    if (::ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) != 0) ::_exit(1);
    ::waitpid(pid, nullptr, 0);
    ::ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(tracer, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(OutputFiles, AProcessHoldingAKeyCannotBeLookedIntoByItsOwnUser) {
  if (!RunningAsRoot()) GTEST_SKIP() << "needs root to run the program as another user";
  const std::string work = scratch.MakeDir("work");
  for (int i = 0; i < 1500; ++i) scratch.WriteFile("work/many/f" + std::to_string(i), "x");
  // An unencrypted minisign secret key (minisign -G -W).
  scratch.WriteFile("work/k.key",
                    "untrusted comment: minisign encrypted secret key\n"
                    "RWQAAEIyAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA5Jef4q"
                    "Cbxq4An2ZYcUCVFPZ/KjjvvV8F3ianLfkvmIEkBnzytozJa4nanUMbVt9A/7MgopjlTkPyzS3DRGG"
                    "8RWSaw3acZJiIAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n");
  for (const auto& entry : fs::recursive_directory_iterator(scratch.path())) {
    ::chown(entry.path().c_str(), kNobody, kNobody);
  }
  ::chown(work.c_str(), kNobody, kNobody);
  ::chmod(scratch.path().c_str(), 0755);

  struct Case {
    std::string name;
    Args args;
    bool guarded;
  };
  const std::vector<Case> cases = {
      {"with a key", {"--verbose", "sign", "--hash=SHA256", "--hashSecret=Sesame", "many"}, true},
      {"with a secret key",
       {"--verbose", "sign", "--hash=SHA256", "--signingKey=k.key", "many"},
       true},
      {"without a key", {"--verbose", "sign", "--hash=SHA256", "many"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [pid, out] = StartAsNobody(work, c.args);
    ASSERT_GT(pid, 0);
    // Once the first lines arrived the run is under way, and it waits for
    // its full pipe to be read.
    char first[4096];
    pollfd p{out, POLLIN, 0};
    ASSERT_GT(::poll(&p, 1, 30000), 0);
    ASSERT_GT(::read(out, first, sizeof first), 0);
    struct stat st {};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(pid) + "/environ").c_str(), &st), 0);
    // A process that is not dumpable has the files of its /proc folder owned
    // by root, so that its own user cannot read its memory or environment.
    EXPECT_EQ(st.st_uid, c.guarded ? 0u : kNobody);
    EXPECT_EQ(NobodyMayTrace(pid), !c.guarded);
    // Let it finish.
    char buffer[65536];
    while (::read(out, buffer, sizeof buffer) > 0) {
    }
    ::close(out);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

}  // namespace
}  // namespace quillet::testing
