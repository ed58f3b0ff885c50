// Bad, odd and hostile input, seen from outside: special files, very deep
// and very large inputs, places that cannot be written, the secret, names
// that are not plain text, and files beyond 4 GiB. Every case ends with a
// clear line and the right exit status; none hangs or crashes.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "e2e/e2e_support.h"

namespace quillet::testing {
namespace {

using Args = std::vector<std::string>;

constexpr const char* kTimeout = "/usr/bin/timeout";

// Creates `levels` nested folders named `name` below `root` and returns the
// descriptor of the deepest one. Works below the path-length limit's reach:
// every step is relative to the folder above.
int MakeChain(const std::string& root, int levels, const std::string& name) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < levels && fd >= 0; ++i) {
    if (::mkdirat(fd, name.c_str(), 0755) != 0) {
      ::close(fd);
      return -1;
    }
    const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  return fd;
}

// Writes `content` to `name` in the folder open as `dirFd`.
bool WriteAt(int dirFd, const std::string& name, std::string_view content) {
  const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool ok =
      ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
  return ::close(fd) == 0 && ok;
}

// Removes `root` and everything below it, however deep: one descriptor at a
// time, relative to the folder above, so neither the path-length limit nor
// the number of open descriptors gets in the way.
void RemoveTree(const std::string& root) {
  std::vector<std::string> names;  // the folders entered below root
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  while (true) {
    std::string entry;
    bool isDir = false;
    if (DIR* dir = ::fdopendir(::dup(fd))) {
      ::rewinddir(dir);
      while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        entry = e->d_name;
        struct stat st;
        isDir = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
        break;
      }
      ::closedir(dir);
    }
    if (!entry.empty() && isDir) {
      const int child =
          ::openat(fd, entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) break;
      ::close(fd);
      fd = child;
      names.push_back(entry);
    } else if (!entry.empty()) {
      if (::unlinkat(fd, entry.c_str(), 0) != 0) break;
    } else if (names.empty()) {
      ::close(fd);
      ::rmdir(root.c_str());
      return;
    } else {
      const int parent = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = parent;
      if (fd < 0 || ::unlinkat(fd, names.back().c_str(), AT_REMOVEDIR) != 0) break;
      names.pop_back();
    }
  }
  if (fd >= 0) ::close(fd);
}

// `text` with every character that means something in a regular expression escaped.
std::string RegexEscape(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// The value of the first `"Key": ` member in a manifest, up to the line's end.
std::string Member(const std::string& manifest, const std::string& key) {
  const std::string marker = "\"" + key + "\": ";
  const std::size_t at = manifest.find(marker);
  if (at == std::string::npos) return "<no " + key + ">";
  const std::size_t start = at + marker.size();
  std::string value = manifest.substr(start, manifest.find('\n', start) - start);
  if (!value.empty() && value.back() == ',') value.pop_back();
  return value;
}

class Robustness : public EndToEnd {
 protected:
  // Runs quillet and kills it if it has not finished after a minute: a run
  // that blocks fails the test instead of hanging it (status 124).
  ProcessResult Bounded(const Args& args, int seconds = 60) {
    Args all = {std::to_string(seconds), QUILLET_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    return RunProcess(kTimeout, all, scratch.path());
  }

  void SetUp() override {
    if (::access(kTimeout, X_OK) != 0) GTEST_SKIP() << kTimeout << " is needed to bound the runs";
  }

  // Folders too deep for the scratch folder's own clean-up.
  void TearDown() override {
    for (const std::string& root : deepRoots) RemoveTree(root);
  }

  enum class Special { Fifo, Socket, LinkToDevZero };

  static void MakeSpecial(Special kind, const std::string& path) {
    switch (kind) {
      case Special::Fifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
      case Special::Socket:
        MakeSocket(path);
        break;
      case Special::LinkToDevZero:
        std::filesystem::create_symlink("/dev/zero", path);
        break;
    }
  }

  std::vector<std::string> deepRoots;
};

// ---------------------------------------------------------------------------
// Special files

TEST_F(Robustness, SpecialFilesAreNeverReadAndNeverBlock) {
  struct Kind {
    Special special;
    const char* name;
  };
  for (const Kind& kind : {Kind{Special::Fifo, "fifo"}, Kind{Special::Socket, "socket"},
                           Kind{Special::LinkToDevZero, "link to /dev/zero"}}) {
    SCOPED_TRACE(kind.name);
    TempDir place;
    place.WriteFile("tree/a.txt", "hello\n");
    const std::string tree = place / "tree";
    const std::string special = tree + "/special";
    const std::string manifest = place / "m.json";
    const std::string report = place / "r.txt";
    const std::string notRegular = "open " + special + ": not a regular file";
    const std::string crcManifest = place / "crc.json";
    ASSERT_EQ(
        Bounded({"sign", "--crc=CRC-32", "--manifest=" + crcManifest, "--output=" + report, tree})
            .status,
        0);
    MakeSpecial(kind.special, special);

    // CRC family, inside a tree: the walk stops at the entry, nothing is written.
    Args args = {"sign", "--crc=CRC-32", "--manifest=" + manifest, "--output=" + report, tree};
    ProcessResult r = Bounded(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Echo(args) + "There was an error signing.  Error signing file special\n");
    // Standard error says which entry and why.
    EXPECT_EQ(r.err, "quillet: note: the signing stopped at " + special +
                         ", which could not be read: " + notRegular + "\n");
    EXPECT_FALSE(std::filesystem::exists(manifest));

    // CRC family, the entry as the target: the error itself.
    args = {"sign", "--crc=CRC-32", "--manifest=" + manifest, "--output=" + report, special};
    r = Bounded(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Echo(args) + "There was an error signing.  " + notRegular + "\n");
    EXPECT_FALSE(std::filesystem::exists(manifest));

    // Hash family, the entry as the target: the error itself.
    args = {"sign", "--hash=MD5", "--manifest=" + manifest, "--output=" + report, special};
    r = Bounded(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Echo(args) + "There was an error signing.  " + notRegular + "\n");
    EXPECT_FALSE(std::filesystem::exists(manifest));

    // Hash family, inside a tree: the empty signature, one ERROR line, and
    // the run goes on.
    args = {"sign", "--hash=MD5", "--manifest=" + manifest, "--output=" + report, tree};
    r = Bounded(args);
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string head =
        Echo(args) + "ERROR - Could not sign file " + special + " " + notRegular + "\n";
    ASSERT_EQ(r.out.substr(0, head.size()), head);
    EXPECT_TRUE(std::regex_match(r.out.substr(head.size()),
                                 std::regex("Signature -  [0-9A-F]{32}\nSUCCESS - Signing\n")))
        << r.out;
    const std::string written = ReadFile(manifest);
    const std::size_t record = written.find("\"Path\": \"special\"");
    ASSERT_NE(record, std::string::npos);
    EXPECT_EQ(Member(written.substr(record), "Bytes"), "0");
    EXPECT_EQ(written.substr(record).find("\"Signature\": \"\"\n"),
              written.substr(record).find("\"Signature\": \""));

    // An entry that has no content by its kind keeps matching while it is
    // still such an entry: the unchanged tree validates.
    args = {"validate", "--manifest=" + manifest, "--diff=" + (place / "d.txt"), tree};
    r = Bounded(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(
        r.out, std::regex(RegexEscape(Echo(args) + "ERROR - Could not sign file " + special + " " +
                                      notRegular + "\n") +
                          "Signature -  [0-9A-F]{32}\nSUCCESS - Validation Successful\n")))
        << r.out;
    EXPECT_EQ(ReadFile(place / "d.txt"), "");
    // Once it is a regular file with content in its place, it is a change.
    std::filesystem::remove(special);
    WriteOver(special, "now a file");
    r = Bounded(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFile(place / "d.txt").rfind(special + "\r\nExpected  \nObtained  ", 0), 0u);
    std::filesystem::remove(special);
    MakeSpecial(kind.special, special);
    // With CRC the tree cannot be signed again: no folder signature matches.
    args = {"validate", "--manifest=" + crcManifest, "--diff=" + (place / "d.txt"), tree};
    r = Bounded(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Echo(args) + "Files did not match\nFAIL - Validation Not Successful\n");
    EXPECT_EQ(ReadFile(place / "d.txt").rfind(tree + "\r\nExpected  ", 0), 0u);

    // The entry given as the manifest to read: the fatal stop.
    args = {"validate", "--manifest=" + special, tree};
    r = Bounded(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Echo(args));
    EXPECT_EQ(Normalized(r.err), "<STAMP> " + notRegular + "\n");
  }
}

// ---------------------------------------------------------------------------
// Deep and large manifests

// A directory manifest on `root` whose top folder holds `levels` folders,
// each inside the one before.
std::string NestedManifest(const std::string& root, int levels) {
  std::string json =
      "{\"SignType\": \"directory\", \"Algorithm\": {\"Type\": \"CRC\", "
      "\"Algorithm\": \"CRC-32\"}, \"Dir\": {\"Path\": \"" +
      root + "\", \"Dirs\": [";
  for (int i = 0; i < levels; ++i) json += "{\"Path\": \"x\", \"Dirs\": [";
  for (int i = 0; i < levels; ++i) json += "]}";
  return json + "]}}";
}

TEST_F(Robustness, ManifestsNestedBeyondTheLimitStopWithAClearMessage) {
  scratch.WriteFile("tree/a.txt", "a");
  const std::string tree = scratch / "tree";
  // 2 levels per folder (object and list): 20,000 folders are 40,000 levels.
  scratch.WriteFile("deep.json", NestedManifest(tree, 20000));
  Args args = {"validate", "--manifest=deep.json", tree};
  ProcessResult r = Bounded(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Echo(args));
  EXPECT_TRUE(std::regex_match(
      Normalized(r.err),
      std::regex("<STAMP> decoding manifest: Dir(\\.Dirs\\[0\\]){7}\\.\\(4985 more levels\\)"
                 "(\\.Dirs\\[0\\]){7}\\.Dirs: objects and arrays nested deeper than 10000 "
                 "levels\n")))
      << r.err;

  // Just inside the limit it decodes, and the run ends with an ordinary verdict.
  scratch.WriteFile("deep.json", NestedManifest(tree, 4990));
  r = Bounded(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "quillet: note: 0 changed, 0 missing and 1 extra file; 1 missing, 0 extra and 0 "
            "unreadable folders; 1 differing folder signature; the differences are in diff.txt\n");
  EXPECT_EQ(r.out, Echo(args) + "Files did not match\nFAIL - Validation Not Successful\n");
  // The manifest's top folder has no signature; CRC-32 over "E8B7BE43" is 8DF47A58.
  EXPECT_EQ(Read("diff.txt"), tree + "\r\nExpected  \nObtained  8DF47A58\n\r\n" + tree +
                                  "/x\r\nmissing folder\r\n\r\n" + tree +
                                  "/a.txt\r\nExpected   \nObtained  E8B7BE43\n\r\n");
}

// Whether this test program (and so the program it runs) was built with
// AddressSanitizer, which reserves far more address space than a limit allows.
constexpr bool kUnderAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

TEST_F(Robustness, AManifestTooLargeForMemoryIsAFatalStopNotAnAbort) {
  if (kUnderAddressSanitizer) GTEST_SKIP() << "an address-space limit and AddressSanitizer exclude each other";
  scratch.WriteFile("tree/a.txt", "a");
  const std::string tree = scratch / "tree";
  // Three million empty file entries: 9 MB of JSON, far more in memory.
  std::string json = "{\"SignType\": \"directory\", \"Algorithm\": {\"Type\": \"CRC\", "
                     "\"Algorithm\": \"CRC-32\"}, \"Dir\": {\"Path\": \"" + tree +
                     "\", \"Files\": [{}";
  for (int i = 1; i < 3000000; ++i) json += ",{}";
  json += "]}}";
  scratch.WriteFile("huge.json", json);
  const Args args = {"validate", "--manifest=huge.json", tree};
  ProcessResult r = RunProcess(QUILLET_BINARY, args, scratch.path(), [] {
    const rlimit limit{512u << 20, 512u << 20};
    ::setrlimit(RLIMIT_AS, &limit);
  });
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Echo(args));
  EXPECT_EQ(Normalized(r.err),
            "<STAMP> Out of memory: the run needs more memory than this machine gives it (a "
            "manifest or a tree too large?); nothing more was written.\n");
  EXPECT_FALSE(Exists("diff.txt"));
}

TEST_F(Robustness, LargeManifestsAndLongStringsDecode) {
  const std::string file = scratch.WriteFile("one/file.bin", "123456789");
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", "--manifest=small.json", file}).status, 0);
  const std::string small = Read("small.json");
  ASSERT_EQ(small.back(), '}');
  const auto withExtra = [&small](const std::string& member) {
    return small.substr(0, small.size() - 2) + ",\n  " + member + "\n}";
  };

  // 50 MB: a directory part (never looked at in a file manifest) with
  // 270,000 file records. 200 MB decodes too (about 4 s of processor time in
  // a release build), too slow for every test run.
  std::string records;
  records.reserve(55'000'000);
  for (int i = 0; i < 270000; ++i) {
    if (i > 0) records += ",\n";
    records += "{\"Path\": \"file" + std::to_string(i) +
               "\", \"Bytes\": 9, \"Date\": \"1/2/2024\", \"Time\": \"10:11:12\", \"Signature\": "
               "{\"SigRef\": \"6f1c2a7e-8a7b-4a51-9f0e-123456789abc\", \"Algorithm\": \"CRC-32\", "
               "\"Signature\": \"CBF43926\"}}";
  }
  const std::string big = withExtra("\"Dir\": {\"Path\": \"/x\", \"Files\": [" + records + "]}");
  ASSERT_GT(big.size(), 50'000'000u);
  scratch.WriteFile("big.json", big);
  Args args = {"validate", "--manifest=big.json", file};
  ProcessResult r = Bounded(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Echo(args) + "Signature -  CBF43926\nSUCCESS - Validation Successful\n");

  // A 10 MB string in a member the reader does not know: skipped.
  const std::string tenMegabytes(10'000'000, 'q');
  scratch.WriteFile("long.json", withExtra("\"Note\": \"" + tenMegabytes + "\""));
  args = {"validate", "--manifest=long.json", file};
  r = Bounded(args);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 300);
  EXPECT_EQ(r.out, Echo(args) + "Signature -  CBF43926\nSUCCESS - Validation Successful\n");

  // A 10 MB string that never ends: the message quotes only its start.
  scratch.WriteFile("open.json",
                    small.substr(0, small.size() - 2) + ",\n  \"Note\": \"" + tenMegabytes);
  args = {"validate", "--manifest=open.json", file};
  r = Bounded(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Echo(args));
  EXPECT_EQ(Normalized(r.err).rfind("<STAMP> decoding manifest: malformed JSON", 0), 0u)
      << r.err.substr(0, 300);
  EXPECT_LT(r.err.size(), 400u);
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
}

// ---------------------------------------------------------------------------
// Deep trees and long paths

class DeepTree : public Robustness {
 protected:
  // Below `root` (created here), the deepest chain of one-letter folders
  // whose bottom file "f.txt" still has a path within the limit. Returns the
  // number of folders.
  int MakeDeepest(const std::string& root) {
    std::filesystem::create_directory(root);
    deepRoots.push_back(root);
    const int levels =
        static_cast<int>((PATH_MAX - 1 - root.size() - std::string("/f.txt").size()) / 2);
    const int fd = MakeChain(root, levels, "d");
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(WriteAt(fd, "f.txt", "bottom"));
    ::close(fd);
    return levels;
  }

  // Signs the deepest tree with `algorithm`, checks the manifest's totals and
  // the report, and validates it.
  void SignAndValidateTheDeepest(const Args& algorithm) {
    const std::string tree = scratch / "tree";
    const int levels = MakeDeepest(tree);
    std::string bottom = tree;
    for (int i = 0; i < levels; ++i) bottom += "/d";
    bottom += "/f.txt";
    ASSERT_LE(bottom.size(), static_cast<std::size_t>(PATH_MAX - 1));
    ASSERT_GT(bottom.size() + 2, static_cast<std::size_t>(PATH_MAX - 1)) << "one more won't fit";
    ASSERT_GT(levels, 1900);

    Args sign = {"sign", "--output=deep.txt"};
    sign.insert(sign.end(), algorithm.begin(), algorithm.end());
    sign.push_back(tree);
    // The manifest of such a tree is large (about 150 MB, mostly indentation).
    ProcessResult r = Bounded(sign, 280);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1).rfind("Signature -  ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nSUCCESS - Signing\n"), std::string::npos);

    const std::string manifest = Read("manifest.txt");
    EXPECT_EQ(Member(manifest, "TotalDirCount"), std::to_string(levels + 1));
    EXPECT_EQ(Member(manifest, "TotalFileCount"), "1");
    EXPECT_NE(Read("deep.txt").find(bottom + "\n"), std::string::npos)
        << "the report lists the bottom file with its whole path";

    r = Bounded({"validate", tree}, 280);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("SUCCESS - Validation Successful\n"), std::string::npos);
  }
};

TEST_F(DeepTree, TheDeepestTreeSignsAndValidatesWithCrc) {
  SignAndValidateTheDeepest({"--crc=CRC-32"});
}

TEST_F(DeepTree, TheDeepestTreeSignsAndValidatesWithAHashInZirOrder) {
  SignAndValidateTheDeepest({"--hash=SHA1", "--sorttype=ZIR"});
}

TEST_F(DeepTree, ATreeBeyondThePathLimitStopsTheCrawler) {
  const std::string tree = scratch.MakeDir("tree");
  deepRoots.push_back(tree);
  const int fd = MakeChain(tree, 2100, "d");
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(WriteAt(fd, "f.txt", "bottom"));
  ::close(fd);
  for (const std::string flag : {"true", "false"}) {
    SCOPED_TRACE(flag);
    const Args args = {"--continueOnError=" + flag, "sign", "--crc=CRC-32", tree};
    ProcessResult r = Bounded(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    // The folder holding the entry, the entry's error, the crawler's stop.
    EXPECT_TRUE(std::regex_match(
        r.out.substr(Echo(args).size()),
        std::regex(RegexEscape(tree) +
                   "(/d)+\nThere was an error with the file/directory requested\\. stat " +
                   RegexEscape(tree) +
                   "(/d)+: File name too long\n"
                   "There was an error creating new list  ERROR - There was an error parsing\n")))
        << r.out.substr(0, 200);
    EXPECT_FALSE(Exists("manifest.txt"));
    EXPECT_FALSE(Exists("output.txt"));
  }
}

TEST_F(Robustness, PathsAtTheLengthLimit) {
  // Folders of 200-letter names, then a file whose path is exactly the
  // longest the system takes (PATH_MAX - 1 bytes) and one a byte longer.
  const std::string root = scratch.MakeDir("long");
  deepRoots.push_back(root);
  const std::string folder(200, 'f');
  const int levels = static_cast<int>((PATH_MAX - 1 - root.size() - 1 - 50) / (folder.size() + 1));
  const int fd = MakeChain(root, levels, folder);
  ASSERT_GE(fd, 0);
  std::string dir = root;
  for (int i = 0; i < levels; ++i) dir += "/" + folder;
  const std::size_t room = PATH_MAX - 1 - dir.size() - 1;
  ASSERT_GE(room, 50u);
  ASSERT_LT(room, static_cast<std::size_t>(NAME_MAX));
  const std::string longest = dir + "/" + std::string(room, 'n');
  const std::string tooLong = dir + "/" + std::string(room, 'o') + "o";
  ASSERT_TRUE(WriteAt(fd, std::string(room, 'n'), "edge"));
  ::close(fd);
  ASSERT_EQ(longest.size(), static_cast<std::size_t>(PATH_MAX - 1));

  // The longest path signs and validates as a single file.
  ProcessResult r = Bounded({"sign", "--crc=CRC-32", longest});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Member(Read("manifest.txt"), "Path"), "\"" + longest + "\"");
  r = Bounded({"validate", longest});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("SUCCESS - Validation Successful\n"), std::string::npos);

  // One byte more cannot be named: the crawler says so.
  const Args args = {"sign", "--crc=CRC-32", tooLong};
  r = Bounded(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Echo(args) + tooLong + "\nThere was an error creating new list  stat " +
                       tooLong + ": File name too long\n");

  // A name of the longest length the file system takes, inside a tree.
  const std::string name(NAME_MAX, 'N');
  scratch.WriteFile("names/" + name, "n");
  r = Bounded({"sign", "--crc=CRC-32", "--manifest=names.json", scratch / "names"});
  ASSERT_EQ(r.status, 0) << r.out;
  r = Bounded({"validate", "--manifest=names.json", scratch / "names"});
  EXPECT_EQ(r.status, 0) << r.out;
}

// ---------------------------------------------------------------------------
// Places that cannot be written

TEST_F(Robustness, AManifestThatCannotBeWrittenIsAFatalStopBeforeAnySuccessLine) {
  scratch.WriteFile("tree/a.txt", "a");
  scratch.WriteFile("plain", "a file, not a folder");
  struct Case {
    std::string manifest;
    std::regex err;  // after the stamp
  };
  const std::vector<Case> cases = {
      {"plain/manifest.txt", std::regex("create plain/manifest.txt: Not a directory\n")},
      // A device is never written into.
      {"/dev/full",
       std::regex("replace /dev/full: a device, not a regular file; it is left as it is\n")},
      // Nothing can be created under /proc, not even by root.
      {"/proc/quillet-manifest.txt", std::regex("create /proc/quillet-manifest.txt: .+\n")},
      {"/proc/version", std::regex("create /proc/version: .+\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    const Args args = {"sign", "--crc=CRC-32", "--manifest=" + c.manifest, scratch / "tree"};
    ProcessResult r = Bounded(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Echo(args)) << "no signature line and no SUCCESS line";
    const std::string err = Normalized(r.err);
    ASSERT_EQ(err.rfind("<STAMP> ", 0), 0u) << r.err;
    EXPECT_TRUE(std::regex_match(err.substr(8), c.err)) << r.err;
    EXPECT_FALSE(Exists("output.txt"));
  }
}

TEST_F(Robustness, AReportThatCannotBeWrittenIsReportedAfterTheManifest) {
  const std::string file = scratch.WriteFile("one/file.bin", "123456789");
  const Args args = {"sign", "--crc=CRC-32", "--output=/dev/full", file};
  ProcessResult r = Bounded(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Echo(args) + "Signature -  CBF43926\nSUCCESS - Signing\n");
  EXPECT_EQ(Normalized(r.err),
            "<STAMP> Could not write the report: replace /dev/full: a device, not a regular "
            "file; it is left as it is\n");
  EXPECT_TRUE(Exists("manifest.txt"));
}

TEST_F(Robustness, ADiffFileThatCannotBeOpenedFailsTheValidation) {
  const std::string file = scratch.WriteFile("tree/a.txt", "a");
  const std::string tree = scratch / "tree";
  scratch.WriteFile("plain", "a file, not a folder");
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", "--manifest=dir.json", tree}).status, 0);
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", "--manifest=file.json", file}).status, 0);
  const std::string openError = "create plain/diff.txt: Not a directory\n";
  const std::string why = "quillet: note: no difference could be recorded: the diff file "
                          "plain/diff.txt could not be created, so the validation fails\n";

  // Even unchanged content fails: the differences could not be recorded.
  Args args = {"validate", "--manifest=dir.json", "--diff=plain/diff.txt", tree};
  ProcessResult r = Bounded(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            Echo(args) + openError + "Files did not match\nFAIL - Validation Not Successful\n");
  EXPECT_EQ(r.err, why);

  args = {"validate", "--manifest=file.json", "--diff=plain/diff.txt", file};
  r = Bounded(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Echo(args) + openError + "FAIL - Validation Not Successful\n");
  EXPECT_EQ(r.err, why);
}

// ---------------------------------------------------------------------------
// The secret

class Secret : public Robustness {
 protected:
  void SetUp() override {
    Robustness::SetUp();
    if (IsSkipped()) return;
    scratch.WriteFile("tree/a.txt", "hello\n");
    scratch.WriteFile("tree/B/b.txt", "123456789");
    tree = scratch / "tree";
  }

  // Fails the test where the secret shows in what a run printed or wrote.
  void ExpectHidden(const ProcessResult& r, const std::vector<std::string>& files) {
    EXPECT_EQ(r.out.find(kSecret), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find(kSecret), std::string::npos) << r.err;
    for (const std::string& file : files) {
      if (!Exists(file)) continue;
      EXPECT_EQ(Read(file).find(kSecret), std::string::npos) << file;
    }
  }

  static constexpr const char* kSecret = "Sesame-42";
  std::string tree;
};

TEST_F(Secret, NeverShowsInOutputFilesOrMessages) {
  const std::string s = kSecret;
  const std::vector<std::string> written = {"manifest.txt", "output.txt", "diff.txt"};
  struct Case {
    Args args;
    int status;
  };
  const std::vector<Case> cases = {
      // Both forms, signing and validating (with the right and a wrong key).
      {{"sign", "--hash=SHA256", "--hashSecret=" + s, tree}, 0},
      {{"--verbose", "validate", "--hashSecret", s, tree}, 0},
      {{"sign", "--hash=SHA256", "--hashSecret", s, "--verbose", tree}, 0},
      {{"validate", "--hashSecret=" + s + "x", tree}, 1},
      {{"--verbose", "validate", "--hashSecret=" + s, "--diff=plain/diff.txt", tree}, 1},
      // The secret's text given as another option's bad value or as a word too many.
      {{"sign", "--hashSecret=" + s, "--sorttype=" + s, tree}, 1},
      {{"sign", "--hash", s, "--hashSecret", s, tree}, 1},
      {{"sign", "--hashSecret", s, tree, s}, 1},
      {{"validate", "--ignoreFirst=" + s, "--hashSecret=" + s, tree}, 1},
      {{"validate", "--hashSecret", s, "--diff"}, 1},
      // Fatal stops and crawler errors.
      {{"validate", "--hashSecret=" + s, "--manifest=none.json", tree}, 1},
      {{"sign", "--hash=MD5", "--hashSecret=" + s, tree + "/nothing"}, 1},
  };
  scratch.WriteFile("plain", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ProcessResult r = Bounded(c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    ExpectHidden(r, written);
    EXPECT_NE(r.out.find("********"), std::string::npos) << "the echo shows the mask";
  }
  EXPECT_NE(Read("manifest.txt").find("\"UsedSecret\": true"), std::string::npos);
  // A wrong key now stops before anything is compared: a changed file
  // leaves entries to look at.
  scratch.WriteFile("tree/a.txt", "changed\n");
  ProcessResult changed = Bounded({"validate", "--hashSecret=" + s, tree});
  EXPECT_EQ(changed.status, 1) << changed.out << changed.err;
  ExpectHidden(changed, written);
  EXPECT_NE(Read("diff.txt"), "") << "the changed file left entries to look at";
}

TEST_F(Secret, ASecretFileGivesTheSameKeyAsTheOption) {
  scratch.WriteFile("key.txt", std::string(kSecret) + "\r\n");
  ProcessResult r = Bounded({"sign", "--hash=SHA256", "--hashSecretFile=key.txt", tree});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  ExpectHidden(r, {"manifest.txt", "output.txt"});
  const std::string signature = r.out.substr(r.out.find("Signature -  "));
  EXPECT_NE(Read("manifest.txt").find("\"UsedSecret\": true"), std::string::npos);

  // The option with the same key agrees; the file works for validate too.
  r = Bounded({"validate", "--hashSecret", kSecret, tree});
  EXPECT_EQ(r.status, 0) << r.out;
  r = Bounded({"validate", "--hashSecretFile", "key.txt", tree});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.substr(r.out.find("Signature -  ")),
            signature.substr(0, signature.find('\n') + 1) + "SUCCESS - Validation Successful\n");

  // An empty file: no key at all.
  scratch.WriteFile("empty.txt", "");
  r = Bounded(
      {"sign", "--hash=SHA256", "--hashSecretFile=empty.txt", "--manifest=nokey.json", tree});
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(Read("nokey.json").find("\"UsedSecret\": false"), std::string::npos);

  // Errors of the command line, before anything runs.
  struct Case {
    Args args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"validate", "--hashSecretFile=missing.txt", tree},
       "--hashSecretFile: open missing.txt: No such file or directory"},
      {{"sign", "--hash=MD5", "--hashSecretFile=tree", tree},
       "--hashSecretFile: open tree: not a regular file"},
      {{"sign", "--hash=MD5", "--hashSecretFile=key.txt", "--hashSecret=" + std::string(kSecret),
        tree},
       "--hashSecret and --hashSecretFile cannot be used together"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    std::filesystem::remove(scratch / "manifest.txt");
    r = Bounded(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quillet: error: " + c.err + "\n");
    ExpectHidden(r, {});
    EXPECT_FALSE(Exists("manifest.txt"));
  }
}

// Reads from `fd` until a line feed or the end; false after `seconds` without any.
bool ReadLine(int fd, std::string& line, int seconds) {
  char c;
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, seconds * 1000) <= 0) return false;
    if (::read(fd, &c, 1) != 1) return !line.empty();
    line += c;
    if (c == '\n') return true;
  }
}

// Reads everything from the non-blocking `fd` until every writer has closed
// it; false after `seconds` without news.
bool Drain(int fd, std::string& content, int seconds) {
  char buffer[65536];
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, seconds * 1000) <= 0) return false;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (n > 0) content.append(buffer, static_cast<std::size_t>(n));
  }
}

TEST_F(Secret, TheProcessListShowsOnlyStars) {
  // A verbose run over a tree of many files writes far more than a pipe
  // holds: while nobody reads its standard output it waits there, alive,
  // after its echo line, so its argument vector can be read from /proc.
  for (int i = 0; i < 1500; ++i) scratch.WriteFile("many/file" + std::to_string(i), "x");
  const std::string s = kSecret;
  const Args args = {QUILLET_BINARY,
                     "--verbose",
                     "sign",
                     "--hash=SHA1",
                     "--hashSecret=" + s,
                     "--output=r.txt",
                     "--hashSecret",
                     s + "-2",
                     "--manifest=m.txt",
                     scratch / "many"};
  const auto [pid, out] = StartProcess(QUILLET_BINARY, args, scratch.path(), true);

  std::string echo;
  const bool echoed = ReadLine(out, echo, 30);
  std::string cmdline;
  if (echoed) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    cmdline.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Let the run finish.
  std::string rest;
  const bool drained = Drain(out, rest, 30);
  if (!drained) ::kill(pid, SIGKILL);
  ::close(out);
  int status = 0;
  ::waitpid(pid, &status, 0);

  ASSERT_TRUE(echoed);
  ASSERT_TRUE(drained);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string expected;
  for (const std::string& a : args) {
    if (a == "--hashSecret=" + s) {
      expected += "--hashSecret=" + std::string(s.size(), '*');
    } else if (a == s + "-2") {
      expected += std::string(a.size(), '*');
    } else {
      expected += a;
    }
    expected += '\0';
  }
  EXPECT_EQ(cmdline, expected);
  EXPECT_NE(Read("m.txt").find("\"UsedSecret\": true"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Large files and odd names

TEST_F(Robustness, AFileBeyondFourGibibytesCountsEveryByte) {
  const std::string file = scratch / "sparse.bin";
  const std::int64_t size = (std::int64_t{1} << 32) + 1;
  {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const int truncated = ::ftruncate(fd, size);
    struct stat st;
    ::fstat(fd, &st);
    ::close(fd);
    if (truncated != 0) GTEST_SKIP() << "the file system refuses a 4 GiB + 1 byte file";
    if (st.st_blocks * 512 > (1 << 20)) {
      std::filesystem::remove(file);
      GTEST_SKIP() << "the file system does not keep sparse files";
    }
  }
  // The CRC-32 of 4 GiB + 1 zero bytes.
  const Args args = {"sign", "--crc=CRC-32", file};
  ProcessResult r = Bounded(args, 280);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Echo(args) + "Signature -  41D912FF\nSUCCESS - Signing\n");
  EXPECT_EQ(Member(Read("manifest.txt").substr(Read("manifest.txt").find("\"File\"")), "Bytes"),
            "4294967297");
  EXPECT_NE(Read("output.txt").find(" 4294967297 "), std::string::npos);
  r = Bounded({"validate", file}, 280);
  EXPECT_EQ(r.status, 0) << r.out;
}

TEST_F(Robustness, NamesWithNewlinesAndLeadingDashesRoundTrip) {
  scratch.WriteFile("tree/new\nline.txt", "y");
  scratch.WriteFile("tree/-rf.txt", "z");
  scratch.WriteFile("tree/-d/--x", "w");
  const std::string tree = scratch / "tree";
  ASSERT_EQ(Bounded({"sign", "--crc=CRC-32", tree}).status, 0);
  const std::string manifest = Read("manifest.txt");
  for (const std::string path : {"\"-rf.txt\"", "\"new\\nline.txt\"", "\"-d\"", "\"--x\""}) {
    EXPECT_NE(manifest.find("\"Path\": " + path), std::string::npos) << path;
  }
  ProcessResult r = Bounded({"validate", tree});
  EXPECT_EQ(r.status, 0) << r.out;

  // A target whose name begins with "-": after "--", or as ./-name; alone it
  // reads as an option.
  r = QuilletIn(tree, {"sign", "--crc=CRC-32", "--", "-rf.txt"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(ReadFile(tree + "/manifest.txt").find("\"Path\": \"" + tree + "/-rf.txt\""),
            std::string::npos);
  r = QuilletIn(tree, {"validate", "./-rf.txt"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  r = QuilletIn(tree, {"sign", "--crc=CRC-32", "-rf.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quillet: error: unknown flag -rf.txt\n");
}

TEST_F(Robustness, NamesThatAreNotUtf8AreMissingAndExtraOnValidation) {
  scratch.WriteFile("tree/bad\xff.txt", "x");
  scratch.WriteFile("tree/good.txt", "y");
  const std::string tree = scratch / "tree";
  ASSERT_EQ(Bounded({"sign", "--crc=CRC-32", tree}).status, 0);
  // The manifest is UTF-8: the byte that is not becomes U+FFFD.
  EXPECT_NE(Read("manifest.txt").find("\"Path\": \"bad\\ufffd.txt\""), std::string::npos);

  const Args args = {"validate", tree};
  ProcessResult r = Bounded(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Echo(args) + "Files did not match\nFAIL - Validation Not Successful\n");
  // CRC-32 of "x" is 8CDC1683.
  EXPECT_EQ(Read("diff.txt"), tree +
                                  "/bad\xEF\xBF\xBD.txt\r\nExpected  8CDC1683\nObtained   \n\r\n" +
                                  tree + "/bad\xff.txt\r\nExpected   \nObtained  8CDC1683\n\r\n");
}

}  // namespace
}  // namespace quillet::testing
