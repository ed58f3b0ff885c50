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
#include <functional>

#include <nlohmann/json.hpp>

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
    MakeSpecial(kind.special, special);

    // Given as the target itself, either family: the error, nothing written.
    for (const char* algorithm : {"--crc=CRC-32", "--hash=MD5"}) {
      const Args args = {"sign", algorithm, "--manifest=" + manifest, "--output=" + report,
                         special};
      const ProcessResult r = Bounded(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, Echo(args) + "There was an error signing.  " + notRegular + "\n");
      EXPECT_FALSE(std::filesystem::exists(manifest));
    }

    // Inside a tree it is an entry without content: never opened (the run
    // does not block), recorded with what it is.
    const Args args = {"sign", "--hash=MD5", "--manifest=" + manifest, "--output=" + report, tree};
    ProcessResult r = Bounded(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::regex_match(
        r.out,
        std::regex(RegexEscape(Echo(args)) + "Signature -  [0-9A-F]{32}\nSUCCESS - Signing\n")))
        << r.out;

    // The entry given as the manifest to read: the fatal stop.
    const Args read = {"validate", "--manifest=" + special, tree};
    r = Bounded(read);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Echo(read));
    EXPECT_EQ(Normalized(r.err), "<STAMP> " + notRegular + "\n");
  }
}

// Links that lead to no regular file, FIFOs and sockets, in either family
// and order: recorded as files with an empty signature and their kind (and
// a link's target), summed up in one note, matched while they stay the same
// entry; a retargeted link or a changed kind is a changed file, keyed or not.
TEST_F(Robustness, EntriesWithoutContentSignValidateAndShowTheirChanges) {
  struct Entry {
    const char* name;
    std::function<void(const std::string& path, const std::string& outside)> make;
    std::string kind;   // as the manifest records it
    std::string shown;  // as a diff entry shows it ("%" stands for the outside folder)
  };
  const std::vector<Entry> entries = {
      {"link to a folder",
       [](const std::string& p, const std::string& outside) {
         std::filesystem::create_directory_symlink(outside, p);
       },
       "link", "link to %"},
      {"dangling link",
       [](const std::string& p, const std::string&) {
         std::filesystem::create_symlink("no-such-entry", p);
       },
       "link", "link to no-such-entry"},
      {"link loop",
       [](const std::string& p, const std::string&) {
         std::filesystem::create_symlink("entry", p);
       },
       "link", "link to entry"},
      {"fifo",
       [](const std::string& p, const std::string&) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
       "fifo", "fifo"},
      {"socket", [](const std::string& p, const std::string&) { MakeSocket(p); }, "socket",
       "socket"},
  };
  const std::vector<Args> algorithms = {{"--crc=CRC-32"},
                                        {"--crc=CRC-32", "--sorttype=ZIR"},
                                        {"--hash=SHA256"},
                                        {"--hash=SHA256", "--sorttype=ZIR"},
                                        {"--hash=SHA256", "--hashSecret=k3y"}};
  for (const Entry& entry : entries) {
    for (const Args& algorithm : algorithms) {
      SCOPED_TRACE(std::string(entry.name) + " " + algorithm.back());
      TempDir place;
      place.WriteFile("tree/a.txt", "hello\n");
      place.WriteFile("tree/sub/b.txt", "world\n");
      place.WriteFile("outside/x.txt", "x\n");
      const std::string tree = place / "tree";
      const std::string outside = place / "outside";
      const std::string path = tree + "/sub/entry";
      entry.make(path, outside);
      const std::string manifest = place / "m.json";
      const std::string diff = place / "d.txt";
      const bool keyed = algorithm.back() == "--hashSecret=k3y";

      Args sign = {"sign"};
      sign.insert(sign.end(), algorithm.begin(), algorithm.end());
      sign.insert(sign.end(), {"--manifest=" + manifest, "--output=" + (place / "o.txt"), tree});
      ProcessResult r = Bounded(sign);
      ASSERT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
      EXPECT_NE(r.err.find("quillet: note: 1 entry without content"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
      const std::string written = ReadFile(manifest);
      const std::string record = written.substr(written.find("\"Path\": \"entry\""));
      EXPECT_EQ(Member(record, "Kind"), "\"" + entry.kind + "\"");
      EXPECT_EQ(Member(record, "Bytes"), "0");
      EXPECT_EQ(record.find("\"Signature\": \"\"\n"), record.find("\"Signature\": \""));

      Args validate = {"validate", "--manifest=" + manifest, "--diff=" + diff, tree};
      if (keyed) validate.insert(validate.begin() + 1, "--hashSecret=k3y");
      r = Bounded(validate);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
      EXPECT_EQ(ReadFile(diff), "");

      // Another entry without content in its place: a changed file that
      // shows what it was and what it is.
      std::filesystem::remove(path);
      std::filesystem::create_symlink("/elsewhere", path);
      std::string was = entry.shown;
      if (const std::size_t at = was.find('%'); at != std::string::npos)
        was.replace(at, 1, outside);
      r = Bounded(validate);
      EXPECT_EQ(r.status, 1) << r.out;
      const std::string changed =
          path + "\r\nExpected  " + was + "\nObtained  link to /elsewhere\n\r\n";
      if (was == "link to /elsewhere") {
        EXPECT_EQ(r.status, 0);
      } else {
        EXPECT_NE(ReadFile(diff).find(changed), std::string::npos) << ReadFile(diff);
      }

      // A regular file with content in its place: changed too.
      std::filesystem::remove(path);
      WriteOver(path, "now a file");
      r = Bounded(validate);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(ReadFile(diff).find(path + "\r\nExpected  " + was + "\nObtained  "),
                std::string::npos)
          << ReadFile(diff);
    }
  }
}

// A manifest made before entries without content were recorded with their
// kind: an empty signature matches any entry without content, in either
// family.
TEST_F(Robustness, AnEmptySignatureWithoutAKindMatchesAnyEntryWithoutContent) {
  for (const char* algorithm : {"--crc=CRC-32", "--hash=SHA256"}) {
    SCOPED_TRACE(algorithm);
    TempDir place;
    place.WriteFile("tree/a.txt", "hello\n");
    const std::string tree = place / "tree";
    std::filesystem::create_directory_symlink(place / "tree", tree + "/loop");
    const std::string manifest = place / "m.json";
    ASSERT_EQ(Bounded({"sign", algorithm, "--manifest=" + manifest, "--output=" + (place / "o.txt"),
                       tree})
                  .status,
              0);
    std::string written = ReadFile(manifest);
    written = std::regex_replace(written, std::regex(" *\"(Kind|Target)\": \"[^\"]*\",\n"), "");
    ASSERT_EQ(written.find("\"Kind\""), std::string::npos);
    WriteOver(manifest, written);
    const ProcessResult r =
        Bounded({"validate", "--manifest=" + manifest, "--diff=" + (place / "d.txt"), tree});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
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

TEST_F(Robustness, AManifestTooLargeForMemoryIsAFatalStopNotAnAbort) {
  if (kUnderAddressSanitizer)
    GTEST_SKIP() << "an address-space limit and AddressSanitizer exclude each other";
  scratch.WriteFile("tree/a.txt", "a");
  const std::string tree = scratch / "tree";
  const auto manifest = [&tree](const std::string& entry) {
    std::string json = "{\"SignType\": \"directory\", \"Algorithm\": {\"Type\": \"CRC\", "
                       "\"Algorithm\": \"CRC-32\"}, \"Dir\": {\"Path\": \"" + tree +
                       "\", \"Files\": [" + entry;
    for (int i = 1; i < 3000000; ++i) json += "," + entry;
    return json + "]}}";
  };
  const auto underLimit = [] {
    const rlimit limit{512u << 20, 512u << 20};
    ::setrlimit(RLIMIT_AS, &limit);
  };
  // Three million file entries that hold a size: 33 MB of JSON, far more in memory.
  scratch.WriteFile("huge.json", manifest("{\"Bytes\":1}"));
  const Args args = {"validate", "--manifest=huge.json", tree};
  ProcessResult r = RunProcess(QUILLET_BINARY, args, scratch.path(), underLimit);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Echo(args));
  EXPECT_EQ(Normalized(r.err),
            "<STAMP> Out of memory: the run needs more memory than this machine gives it (a "
            "manifest or a tree too large?); nothing more was written.\n");
  EXPECT_FALSE(Exists("diff.txt"));

  // Three million entries that hold nothing (9 MB) are counted, not kept
  // one by one: they fit. The diff file, which lists each as missing,
  // is discarded here.
  scratch.WriteFile("empty.json", manifest("{}"));
  const Args empty = {"validate", "--manifest=empty.json", "--diff=/dev/null", tree};
  r = RunProcess(QUILLET_BINARY, empty, scratch.path(), underLimit);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("Files did not match\nFAIL - Validation Not Successful\n")) << r.out;
  EXPECT_EQ(r.err.find("Out of memory"), std::string::npos) << r.err;
}

// Entries that hold nothing ({}, null, or every member empty) are kept as
// counts, but a validation reports each one where it stands, as it would a
// whole record: missing, under its folder's own location.
TEST_F(Robustness, EntriesThatHoldNothingAreReportedInTheirPlaces) {
  scratch.WriteFile("t/a.txt", "a\n");
  scratch.WriteFile("t/sub/b.txt", "b\n");
  const std::string t = scratch / "t";
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", t}).status, 0);
  nlohmann::json m = nlohmann::json::parse(Read("manifest.txt"));
  nlohmann::json& top = m["Dir"];
  const nlohmann::json nothing = nlohmann::json::object();
  top["Dirs"] = {nothing, top["Dirs"][0], nullptr, {{"Files", nullptr}}};
  top["Dirs"][1]["Files"] = {nothing, top["Dirs"][1]["Files"][0]};
  top["Files"] = {nothing, nullptr, top["Files"][0], {{"Path", ""}}, nothing};
  scratch.WriteFile("m.json", m.dump());

  ProcessResult r = Quillet({"--verbose", "validate", "--manifest=m.json", t});
  EXPECT_EQ(r.status, 1);
  const std::string missingFolder = t + "\r\nmissing folder\r\n\r\n";
  const std::string missingIn = "\r\nExpected  \nObtained   \n\r\n";
  EXPECT_EQ(Read("diff.txt"), missingFolder + t + "/sub" + missingIn + missingFolder +
                                  missingFolder + t + missingIn + t + missingIn + t + missingIn +
                                  t + missingIn);
  EXPECT_EQ(r.err,
            "quillet: note: 0 changed, 5 missing and 0 extra files; 3 missing, 0 extra and 0 "
            "unreadable folders; 0 differing folder signatures; the differences are in "
            "diff.txt\n");
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = r.out.find("There is a missing", at)) != std::string::npos; ++at) {
    ++lines;
  }
  EXPECT_EQ(lines, 8u) << r.out;
}

// Memory that runs out on a thread that signs ahead of the walk, or reads
// ahead of a digest, ends the run with the same fatal stop as on the main
// thread, and no temporary is left. Whether a run gets that far under a
// limit varies from try to try: each try ends in success or in the stop,
// never in an abort.
TEST_F(Robustness, MemoryThatRunsOutOnAnyThreadIsTheFatalStopToo) {
  if (kUnderAddressSanitizer)
    GTEST_SKIP() << "an address-space limit and AddressSanitizer exclude each other";
  for (const char* name : {"big/a.bin", "big/b.bin"}) {
    const std::string file = scratch.WriteFile(name, "");
    std::filesystem::resize_file(file, 64u << 20);  // 64 MiB, sparse
  }
  ASSERT_EQ(Quillet({"--jobs=2", "sign", "--hash=SHA256", "--sums=SUMS", "big"}).status, 0);
  const std::string outOfMemory =
      "<STAMP> Out of memory: the run needs more memory than this machine gives it (a manifest or "
      "a tree too large?); nothing more was written.\n";
  int stops = 0;
  for (const rlim_t mebibytes : {28, 30, 38}) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      for (const Args& args : {Args{"--jobs=2", "sign", "--hash=SHA256", "big"},
                               Args{"--jobs=2", "validate", "--sums=SUMS", "--hash=SHA256"}}) {
        SCOPED_TRACE(std::to_string(mebibytes) + " MiB: " + args[1]);
        const ProcessResult r = RunProcess(QUILLET_BINARY, args, scratch.path(), [mebibytes] {
          const rlimit limit{mebibytes << 20, mebibytes << 20};
          ::setrlimit(RLIMIT_AS, &limit);
        });
        if (r.status != 0) {
          ++stops;
          EXPECT_EQ(r.status, 1);
          EXPECT_EQ(Normalized(r.err), outOfMemory);
        }
        for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
          EXPECT_EQ(entry.path().filename().string().find(".quillet-unfinished-"),
                    std::string::npos)
              << entry.path();
        }
      }
    }
  }
  // The limits are chosen so that memory does run out.
  EXPECT_GT(stops, 0);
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
    // Found before anything is read (a command-line error) where a look
    // at the place tells; else when the file is created (the fatal stop).
    const std::string early = "quillet: error: --manifest: ";
    const std::string err = Normalized(r.err);
    const std::size_t prefix = err.rfind(early, 0) == 0 ? early.size() : 8;
    ASSERT_TRUE(prefix == early.size() || err.rfind("<STAMP> ", 0) == 0) << r.err;
    EXPECT_TRUE(std::regex_match(err.substr(prefix), c.err)) << r.err;
    EXPECT_FALSE(Exists("output.txt"));
  }
}

TEST_F(Robustness, AReportThatCannotBeWrittenIsRefusedBeforeAnythingIsRead) {
  const std::string file = scratch.WriteFile("one/file.bin", "123456789");
  // A device is refused before anything is read.
  Args args = {"sign", "--crc=CRC-32", "--output=/dev/full", file};
  ProcessResult r = Bounded(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Echo(args));
  EXPECT_EQ(r.err,
            "quillet: error: --output: replace /dev/full: a device, not a regular file; it is "
            "left as it is\n");
  EXPECT_FALSE(Exists("manifest.txt"));
}

TEST_F(Robustness, ADiffFileThatCannotBeOpenedFailsTheValidation) {
  const std::string file = scratch.WriteFile("tree/a.txt", "a");
  const std::string tree = scratch / "tree";
  scratch.WriteFile("plain", "a file, not a folder");
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", "--manifest=dir.json", tree}).status, 0);
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", "--manifest=file.json", file}).status, 0);
  // Found before anything is read, for a tree and for a single file alike:
  // a command-line error, no verdict.
  for (const std::string& target : {tree, file}) {
    SCOPED_TRACE(target);
    const Args args = {"validate", target == tree ? "--manifest=dir.json" : "--manifest=file.json",
                       "--diff=plain/diff.txt", target};
    const ProcessResult r = Bounded(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, Echo(args));
    EXPECT_EQ(r.err, "quillet: error: --diff: create plain/diff.txt: Not a directory\n");
  }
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
  const Args args = {QUILLET_BINARY,      "--verbose",      "sign",         "--hash=SHA1",
                     "--hashSecret=" + s, "--output=r.txt", "--hashSecret", s + "-2",
                     "--manifest=m.txt",  scratch / "many"};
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

namespace quillet::testing {
namespace {

// The program's own descriptor limit never turns into files recorded with
// an empty signature: with 4 jobs and room for only a few open files, every
// file of a tree of small files is signed, or the run stops with a fatal
// line; it never reports a complete signing over files it did not read.
TEST(Descriptors, ALowDescriptorLimitNeverLeavesAFileUnsigned) {
  // The sanitizers' own checks need descriptors (a pipe to test whether
  // memory can be read): out of them, they report faults that are not there.
  if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  TempDir place;
  for (int i = 0; i < 400; ++i)
    place.WriteFile("tree/d" + std::to_string(i % 20) + "/f" + std::to_string(i),
                    "x" + std::to_string(i));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const ProcessResult r =
        RunProcess(QUILLET_BINARY,
                   {"--jobs=4", "sign", "--hash=SHA256", "--manifest=" + (place / "m.json"),
                    "--output=" + (place / "o.txt"), place / "tree"},
                   place.path(), [] {
                     // Room for five more descriptors than the child holds
                     // (one is the listing's own while it counts them).
                     rlim_t open = 0;
                     if (DIR* fds = ::opendir("/proc/self/fd")) {
                       while (::readdir(fds) != nullptr) ++open;
                       ::closedir(fds);
                     }
                     struct rlimit few = {open - 3 + 5, open - 3 + 5};
                     ::setrlimit(RLIMIT_NOFILE, &few);
                   });
    if (r.status == 0) {
      // Only the empty file record of a directory manifest has no signature.
      const std::string manifest = ReadFile(place / "m.json");
      EXPECT_EQ(manifest.find("\"Signature\": \"\"", manifest.find("\"Dir\": {")),
                std::string::npos);
      EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
    } else {
      EXPECT_EQ(r.status, 1) << r.out << r.err;
      EXPECT_NE(r.err.find("descriptor limit"), std::string::npos) << r.err;
    }
  }
}

}  // namespace
}  // namespace quillet::testing
