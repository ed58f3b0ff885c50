// Sign → change → validate round trips: exact diff-file bytes, console lines
// and exit statuses for both families and both orders.

#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include "e2e/e2e_support.h"
#include "sigio/manifest.h"

namespace quillet::testing {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Entry shapes of the diff file, spelled out.
std::string Value(const std::string& path, const std::string& expected,
                  const std::string& obtained) {
  return path + "\r\nExpected  " + expected + "\nObtained  " + obtained + "\n\r\n";
}
std::string Missing(const std::string& path, const std::string& expected) {
  return path + "\r\nExpected  " + expected + "\nObtained   \n\r\n";
}
std::string Extra(const std::string& path, const std::string& obtained) {
  return path + "\r\nExpected   \nObtained  " + obtained + "\n\r\n";
}
std::string MissingFolder(const std::string& path) { return path + "\r\nmissing folder\r\n\r\n"; }
std::string ExtraFolder(const std::string& path) { return path + "\r\nunexpected folder\r\n\r\n"; }

// Signatures by relative path ("" for the top folder, "B/C" for a folder,
// "B/C/c.txt" for a file) in a decoded manifest.
class Signatures {
 public:
  explicit Signatures(const sigio::SignInfo& info) { Collect(info.Dir, ""); }
  const std::string& operator[](const std::string& path) const {
    auto it = sigs_.find(path);
    if (it == sigs_.end()) throw std::runtime_error("no signature for " + path);
    return it->second;
  }

 private:
  void Collect(const sigio::SignDir& dir, const std::string& rel) {
    sigs_[rel] = dir.Signature.Signature;
    for (const auto& f : *dir.Files) sigs_[rel.empty() ? f.Path : rel + "/" + f.Path] = f.Signature.Signature;
    for (const auto& d : *dir.Dirs) Collect(d, d.Path);
  }
  std::map<std::string, std::string> sigs_;
};

class Validate : public EndToEnd {
 protected:
  void SetUp() override {
    scratch.WriteFile("tree/a.txt", "alpha\n");
    scratch.WriteFile("tree/B/b.txt", "bravo\n");
    scratch.WriteFile("tree/B/C/c.txt", "charlie\n");
    scratch.WriteFile("tree/D/d.txt", "delta\n");
    scratch.WriteFile("tree/x.log", "excluded\n");
    scratch.MakeDir("tree/E");
    tree = scratch / "tree";
  }

  sigio::SignInfo Manifest(const std::string& name) {
    auto decoded = sigio::DecodeManifest(Read(name));
    if (!decoded.ok()) throw std::runtime_error(decoded.error().message);
    return decoded.value();
  }

  std::string tree;
};

struct Family {
  std::string name;
  Args signOptions;
  bool comparesFolders;
  Args validateOptions = {};
};

const std::vector<Family>& Families() {
  static const std::vector<Family> families = {
      {"CRC-32", {"--crc=CRC-32"}, true},
      {"CRC-32 ZIR", {"--crc=CRC-32", "--sorttype=ZIR"}, true},
      {"CRC64_XZ", {"--crc=CRC64_XZ"}, true},
      {"SHA256", {"--hash=SHA256"}, false},
      {"SHA3-256 ZIR", {"--hash=SHA3-256", "--sorttype=ZIR"}, false},
      // With a key, folder signatures are compared too.
      {"SHA256 keyed", {"--hash=SHA256", "--hashSecret=k3y"}, true, {"--hashSecret=k3y"}},
      {"SHA1 ZIR keyed", {"--hash=SHA1", "--sorttype=ZIR", "--hashSecret=k3y"}, true,
       {"--hashSecret=k3y"}},
  };
  return families;
}

// The note a failed tree validation writes, counted from the diff file's
// entries below the validated `root`: folder entries by their second line,
// value entries without an obtained side as missing files, without an
// expected side as extra files, under a recorded folder path (the root
// itself or a relative path) as folder signatures, else as changed files.
std::string CountsNote(const std::string& diff, const std::string& root) {
  std::size_t changed = 0, missing = 0, extra = 0, missingFolders = 0, extraFolders = 0,
              unreadable = 0, folders = 0;
  std::size_t at = 0;
  while (at < diff.size()) {
    const std::size_t pathEnd = diff.find("\r\n", at);
    const std::string path = diff.substr(at, pathEnd - at);
    const std::size_t end = diff.find("\n\r\n", pathEnd + 2) + 3;
    const std::string body = diff.substr(pathEnd + 2, end - pathEnd - 2);
    if (body == "missing folder\r\n\r\n") {
      ++missingFolders;
    } else if (body == "unexpected folder\r\n\r\n") {
      ++extraFolders;
    } else if (body == "unreadable folder\r\n\r\n") {
      ++unreadable;
    } else if (body.find("Obtained   \n") != std::string::npos) {
      ++missing;
    } else if (body.starts_with("Expected   \n")) {
      ++extra;
    } else if (path == root || !path.starts_with("/")) {
      ++folders;
    } else {
      ++changed;
    }
    at = end;
  }
  const auto n = [](std::size_t v) { return std::to_string(v); };
  return "quillet: note: " + n(changed) + " changed, " + n(missing) + " missing and " + n(extra) +
         (extra == 1 ? " extra file; " : " extra files; ") + n(missingFolders) + " missing, " +
         n(extraFolders) + " extra and " + n(unreadable) +
         (unreadable == 1 ? " unreadable folder; " : " unreadable folders; ") + n(folders) +
         (folders == 1 ? " differing folder signature" : " differing folder signatures") +
         "; the differences are in diff.txt\n";
}

TEST_F(Validate, UnchangedTreePassesWithAnEmptyDiffFile) {
  for (const Family& family : Families()) {
    SCOPED_TRACE(family.name);
    Args sign = {"sign", "--exclude=*.log"};
    sign.insert(sign.end(), family.signOptions.begin(), family.signOptions.end());
    sign.push_back(tree);
    ASSERT_EQ(Quillet(sign).status, 0);
    scratch.WriteFile("diff.txt", "left over from an earlier run");
    Args args = {"validate"};
    args.insert(args.end(), family.validateOptions.begin(), family.validateOptions.end());
    args.push_back(tree);
    ProcessResult r = Quillet(args);
    EXPECT_EQ(r.status, 0) << r.out;
    Args echoed = args;  // the key shows masked in the echo line
    for (std::string& arg : echoed) {
      if (arg.starts_with("--hashSecret=")) arg = "--hashSecret=********";
    }
    EXPECT_EQ(r.out, Echo(echoed) + "Signature -  " + Signatures(Manifest("manifest.txt"))[""] +
                         "\nSUCCESS - Validation Successful\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Read("diff.txt"), "");
  }
}

TEST_F(Validate, EveryKindOfChangeGivesItsEntriesInOrder) {
  // Each change is applied to a fresh copy of the tree; `entries` builds the
  // expected diff from the manifest before (m) and after (n) the change.
  struct Change {
    std::string name;
    std::function<void(const std::string& root)> apply;
    std::function<std::string(const std::string& root, const Signatures& m, const Signatures& n,
                              const Family& family)>
        entries;
  };
  const auto folder = [](const Family& f, const std::string& path, const Signatures& m,
                         const Signatures& n, const std::string& rel) {
    return f.comparesFolders && m[rel] != n[rel] ? Value(path, m[rel], n[rel]) : std::string();
  };
  const std::vector<Change> changes = {
      {"top file changed", [](const std::string& r) { WriteOver(r + "/a.txt", "ALPHA\n"); },
       [&](const std::string& r, const Signatures& m, const Signatures& n, const Family& f) {
         return folder(f, r, m, n, "") + Value(r + "/a.txt", m["a.txt"], n["a.txt"]);
       }},
      {"file two levels down changed",
       [](const std::string& r) { WriteOver(r + "/B/C/c.txt", "CHARLIE\n"); },
       [&](const std::string& r, const Signatures& m, const Signatures& n, const Family& f) {
         return folder(f, r, m, n, "") + folder(f, "B", m, n, "B") + folder(f, "B/C", m, n, "B/C") +
                Value(r + "/B/C/c.txt", m["B/C/c.txt"], n["B/C/c.txt"]);
       }},
      {"file removed", [](const std::string& r) { fs::remove(r + "/D/d.txt"); },
       [&](const std::string& r, const Signatures& m, const Signatures& n, const Family& f) {
         return folder(f, r, m, n, "") + folder(f, "D", m, n, "D") +
                Missing(r + "/D/d.txt", m["D/d.txt"]);
       }},
      {"file added", [](const std::string& r) { WriteOver(r + "/B/new.txt", "new\n"); },
       [&](const std::string& r, const Signatures& m, const Signatures& n, const Family& f) {
         return folder(f, r, m, n, "") + folder(f, "B", m, n, "B") +
                Extra(r + "/B/new.txt", n["B/new.txt"]);
       }},
      {"folder removed", [](const std::string& r) { fs::remove_all(r + "/D"); },
       [&](const std::string& r, const Signatures& m, const Signatures& n, const Family& f) {
         return folder(f, r, m, n, "") + MissingFolder(r + "/D");
       }},
      {"folder added", [](const std::string& r) { WriteOver(r + "/F/f.txt", "foxtrot\n"); },
       [&](const std::string& r, const Signatures& m, const Signatures& n, const Family& f) {
         return folder(f, r, m, n, "") + ExtraFolder(r + "/F");
       }},
      {"folder moved", [](const std::string& r) { fs::rename(r + "/D", r + "/B/D"); },
       [&](const std::string& r, const Signatures& m, const Signatures& n, const Family& f) {
         return folder(f, r, m, n, "") + folder(f, "B", m, n, "B") + ExtraFolder(r + "/B/D") +
                MissingFolder(r + "/D");
       }},
      {"file renamed by letter case",
       [](const std::string& r) { fs::rename(r + "/a.txt", r + "/A.txt"); },
       [&](const std::string& r, const Signatures& m, const Signatures& n, const Family& f) {
         return folder(f, r, m, n, "") + Missing(r + "/a.txt", m["a.txt"]) +
                Extra(r + "/A.txt", n["A.txt"]);
       }},
      {"excluded file changed", [](const std::string& r) { WriteOver(r + "/x.log", "other\n"); },
       [&](const std::string&, const Signatures&, const Signatures&, const Family&) {
         return std::string();
       }},
  };

  for (const Family& family : Families()) {
    for (const Change& change : changes) {
      SCOPED_TRACE(family.name + ": " + change.name);
      const std::string root = scratch / "work";
      fs::remove_all(root);
      fs::copy(tree, root, fs::copy_options::recursive);

      Args sign = {"sign", "--exclude=*.log", "--manifest=before.json"};
      sign.insert(sign.end(), family.signOptions.begin(), family.signOptions.end());
      sign.push_back(root);
      ASSERT_EQ(Quillet(sign).status, 0);
      change.apply(root);
      sign[2] = "--manifest=after.json";
      ASSERT_EQ(Quillet(sign).status, 0);

      Args args = {"validate", "--manifest=before.json"};
      args.insert(args.end(), family.validateOptions.begin(), family.validateOptions.end());
      args.push_back(root);
      ProcessResult r = Quillet(args);
      const std::string expected =
          change.entries(root, Signatures(Manifest("before.json")), Signatures(Manifest("after.json")),
                         family);
      EXPECT_EQ(Read("diff.txt"), expected);
      if (expected.empty()) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(r.out.size() - 32), "SUCCESS - Validation Successful\n");
        EXPECT_EQ(r.err, "");
      } else {
        EXPECT_EQ(r.status, 1);
        Args echoed = args;  // the key shows masked in the echo line
        for (std::string& arg : echoed) {
          if (arg.starts_with("--hashSecret=")) arg = "--hashSecret=********";
        }
        EXPECT_EQ(r.out, Echo(echoed) + "Files did not match\nFAIL - Validation Not Successful\n");
        // Standard error says why, counting the entries by kind.
        EXPECT_EQ(r.err, CountsNote(expected, root));
      }
    }
  }
}

TEST_F(Validate, VerboseLinesNameEachDifference) {
  ASSERT_EQ(Quillet({"sign", "--hash=MD5", tree}).status, 0);
  const Signatures m(Manifest("manifest.txt"));
  WriteOver(tree + "/a.txt", "changed\n");
  fs::remove(tree + "/D/d.txt");
  WriteOver(tree + "/D/new.txt", "new\n");
  fs::remove_all(tree + "/B/C");
  scratch.MakeDir("tree/G");
  const Args args = {"--verbose", "validate", "--diff=d.txt", tree};
  ProcessResult r = Quillet(args);
  EXPECT_EQ(r.status, 1);
  const std::string tail = r.out.substr(r.out.find("Using  d.txt  for manifest.\n"));
  EXPECT_EQ(tail,
            "Using  d.txt  for manifest.\n"
            "There is a missing folder from the signing process. Missing:  " + tree + "/B/C\n"
            "There is a missing file from the signing process. Missing:  " + tree + "/D/d.txt\n"
            "There is an extra file in the signing process. Extra:  " + tree + "/D/new.txt\n"
            "There is an extra folder from the signing process. Extra:  " + tree + "/G\n"
            "There is a mismatch file in the signing process. " + tree + "/a.txt  Got " +
                "ec1bebaea2c042beb68f7679ddd106a4 wanted " + m["a.txt"] + "\n"
            "Files did not match\n"
            "FAIL - Validation Not Successful\n");
}

TEST_F(Validate, ACopiedTreeNeedsIgnoreFirst) {
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-16/ARC", tree}).status, 0);
  const std::string copy = scratch / "copy";
  fs::copy(tree, copy, fs::copy_options::recursive);

  const Args strict = {"--verbose", "validate", copy};
  ProcessResult r = Quillet(strict);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Directory names do not match. Wanted " + tree + " got " + copy + "\n"),
            std::string::npos);
  EXPECT_EQ(r.out.substr(r.out.size() - 53),
            "Files did not match\nFAIL - Validation Not Successful\n");
  EXPECT_EQ(Read("diff.txt"), "");

  ProcessResult relaxed = Quillet({"validate", "--ignoreFirst", copy});
  EXPECT_EQ(relaxed.status, 0) << relaxed.out;
  EXPECT_EQ(Read("diff.txt"), "");
}

TEST_F(Validate, AKeyMakesValidationTamperEvident) {
  const std::string stamp = "<STAMP> ";
  for (std::string sort : {"Quillet", "ZIR"}) {
    SCOPED_TRACE(sort);
    ASSERT_EQ(Quillet({"sign", "--hash=SHA1", "--hashSecret=k", "--sorttype=" + sort,
                       "--exclude=*.log", "--manifest=keyed.json", tree})
                  .status,
              0);
    scratch.WriteFile("diff.txt", "the earlier diff");

    // Without the key: stopped before anything is compared, in both orders.
    ProcessResult r = Quillet({"validate", "--manifest=keyed.json", tree});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Normalized(r.err), stamp + "This manifest was made with a key: give the key with "
                                         "--hashSecretFile or --hashSecret.\n");
    EXPECT_EQ(Read("diff.txt"), "the earlier diff");

    // The right key passes; a wrong one stops in both orders, before
    // anything is compared: the manifest's authentication does not match.
    r = Quillet({"validate", "--manifest=keyed.json", "--hashSecret=k", tree});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Read("diff.txt"), "");
    scratch.WriteFile("diff.txt", "the earlier diff");
    r = Quillet({"validate", "--manifest=keyed.json", "--hashSecret=wrong", tree});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Normalized(r.err), stamp + "The manifest keyed.json was altered or made with "
                                         "another key: its authentication does not match the "
                                         "key given.\n");
    EXPECT_EQ(Read("diff.txt"), "the earlier diff");

    // A manifest from before manifests were authenticated, accepted
    // knowingly: a wrong key still fails in both orders, since every folder
    // signature is compared.
    std::string old = Read("keyed.json");
    const std::size_t at = old.find("\n  \"Authentication\"");
    ASSERT_NE(at, std::string::npos);
    old.erase(at, old.find('\n', at + 1) - at);
    scratch.WriteFile("old.json", old);
    r = Quillet(
        {"validate", "--manifest=old.json", "--hashSecret=wrong", "--acceptUnauthenticated", tree});
    EXPECT_EQ(r.status, 1);
    const std::string diff = Read("diff.txt");
    EXPECT_EQ(diff.rfind(tree + "\r\nExpected  ", 0), 0u) << diff;
    for (std::string folder : {"B", "B/C", "D", "E"}) {
      EXPECT_NE(diff.find("\r\n" + folder + "\r\nExpected  "), std::string::npos) << folder;
    }
  }

  // A manifest made without a key, CRC or hash, is refused with one.
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", "--manifest=crc.json", tree}).status, 0);
  ASSERT_EQ(Quillet({"sign", "--hash=SHA1", "--manifest=plain.json", tree}).status, 0);
  scratch.WriteFile("key", "k\n");
  scratch.WriteFile("diff.txt", "the earlier diff");
  for (const Args& args : std::vector<Args>{
           {"validate", "--manifest=crc.json", "--hashSecret=k", tree},
           {"validate", "--manifest=plain.json", "--hashSecretFile=key", tree}}) {
    SCOPED_TRACE(args[1]);
    ProcessResult r = Quillet(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Normalized(r.err), stamp + "This manifest was not made with a key: validate it "
                                         "without --hashSecret and --hashSecretFile.\n");
    EXPECT_EQ(Read("diff.txt"), "the earlier diff");
  }
}

TEST_F(Validate, AnEditedKeyedManifestFails) {
  // Moving one file's HMAC onto another entry and deleting that entry: the
  // files left all match, but the folder signatures give it away.
  WriteOver(tree + "/B/twin.txt", "bravo\n");  // same content as B/b.txt
  ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "--hashSecret=k", "--exclude=*.log", tree}).status,
            0);
  sigio::SignInfo info = Manifest("manifest.txt");
  auto& files = *(*info.Dir.Dirs)[0].Files;
  ASSERT_EQ(files.size(), 2u);
  files.erase(files.begin() + 1);  // twin.txt, whose HMAC is b.txt's
  WriteOver(scratch / "manifest.txt", sigio::EncodeManifest(info));
  std::filesystem::remove(tree + "/B/twin.txt");
  // Written again without its authentication, the manifest is refused at
  // once; accepted knowingly, the folder signatures still give it away.
  ProcessResult r = Quillet({"validate", "--hashSecret=k", tree});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.err.find("carries no authentication of the whole manifest"), std::string::npos)
      << r.err;
  r = Quillet({"validate", "--hashSecret=k", "--acceptUnauthenticated", tree});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(Read("diff.txt").find("\r\nB\r\nExpected  "), std::string::npos) << Read("diff.txt");
}

TEST_F(Validate, AFileThatCannotBeReadNeverMatches) {
  // A regular file whose reading fails: the program's own memory at offset
  // zero, through a link in the tree.
  ASSERT_EQ(::symlink("/proc/self/mem", (tree + "/B/unreadable").c_str()), 0);
  ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "--exclude=*.log", tree}).status, 3);
  EXPECT_NE(Read("manifest.txt").find("\"Path\": \"unreadable\""), std::string::npos);
  ProcessResult r = Quillet({"validate", tree});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("ERROR - Could not sign file " + tree + "/B/unreadable"), std::string::npos);
  EXPECT_EQ(Read("diff.txt"), tree + "/B/unreadable\r\nExpected  \nObtained   \n\r\n");
}

TEST_F(Validate, EntriesWithoutContentMatchWhileTheyStaySo) {
  // A link to a folder, a FIFO and a socket have no content by their kind.
  ASSERT_EQ(::symlink((tree + "/B").c_str(), (tree + "/link-to-B").c_str()), 0);
  ASSERT_EQ(::mkfifo((tree + "/fifo").c_str(), 0600), 0);
  MakeSocket(tree + "/D/sock");
  ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "--exclude=*.log", tree}).status, 0);
  ProcessResult r = Quillet({"validate", tree});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Read("diff.txt"), "");

  // One of them turned into a regular file that cannot be read: a change.
  fs::remove(tree + "/fifo");
  ASSERT_EQ(::symlink("/proc/self/mem", (tree + "/fifo").c_str()), 0);
  r = Quillet({"validate", tree});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Read("diff.txt"), tree + "/fifo\r\nExpected  fifo\nObtained   \n\r\n");
}

TEST_F(Validate, AFolderThatCannotBeListedIsADifference) {
  // Folder B cannot be listed by the user who runs the program: as root the
  // program runs as nobody, B staying root's own with mode 0700; otherwise B
  // loses its permission bits.
  const bool root = RunningAsRoot();
  const std::function<void()> asRunner = [root] {
    if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
  };
  if (root) {
    ::chmod(scratch.path().c_str(), 0777);
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
      ::chown(entry.path().c_str(), 65534, 65534);
    }
    ::chown(tree.c_str(), 65534, 65534);
    ASSERT_EQ(::chown((tree + "/B").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod((tree + "/B").c_str(), 0700), 0);
  } else {
    ASSERT_EQ(::chmod((tree + "/B").c_str(), 0), 0);
  }
  const auto run = [&](const Args& args) {
    return RunProcess(QUILLET_BINARY, args, scratch.path(), asRunner);
  };
  for (const Args& family : std::vector<Args>{{"--crc=CRC-32"}, {"--hash=SHA256"}}) {
    SCOPED_TRACE(family[0]);
    Args sign = {"sign", family[0], "--exclude=*.log", tree};
    ProcessResult r = run(sign);
    // Written, but not complete: a folder could not be listed.
    ASSERT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_NE(r.err.find("1 folder could not be listed (B)"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("ERROR parsing directory."), std::string::npos) << r.out;

    // What B holds changes, unseen by the one who validates.
    if (root) WriteOver(tree + "/B/b.txt", "changed behind the run's back\n");
    r = run({"--verbose", "validate", tree});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("There is an unreadable folder in the signing process. Unreadable:  " +
                         tree + "/B\n"),
              std::string::npos)
        << r.out;
    const std::string diff = Read("diff.txt");
    EXPECT_NE(diff.find(tree + "/B\r\nunreadable folder\r\n\r\n"), std::string::npos) << diff;
    EXPECT_NE(r.err.find(" 1 unreadable folder; "), std::string::npos) << r.err;
  }

  // Where a folder that cannot be listed stops the crawl, nothing is
  // compared: the earlier diff file stays, and the notes and the JSON
  // verdict say why and that the diff file is not this run's.
  WriteOver(scratch / "diff.txt", "an earlier run's diff\n");
  ProcessResult r = run({"--continueOnError=false", "validate", "--json=v.json", tree});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.ends_with("FAIL - Validation Not Successful\n")) << r.out;
  EXPECT_EQ(Read("diff.txt"), "an earlier run's diff\n");
  const std::string cause = "the tree could not be read: ERROR - There was an error parsing";
  EXPECT_EQ(r.err, "quillet: note: " + cause +
                       "\nquillet: note: nothing was compared, so no diff file was written: "
                       "diff.txt, if there is one, is an earlier run's\n");
  EXPECT_NE(Read("v.json").find("\"cause\": \"" + cause + "\""), std::string::npos)
      << Read("v.json");
  if (!root) ::chmod((tree + "/B").c_str(), 0755);
}

class ValidateFile : public EndToEnd {
 protected:
  void SetUp() override { file = scratch.WriteFile("one/file.bin", "123456789"); }
  std::string file;
};

TEST_F(ValidateFile, SingleFileCases) {
  ASSERT_EQ(Quillet({"sign", "--crc=CRC-32", file}).status, 0);

  // Unchanged, with an explicitly empty --diff meaning diff.txt.
  const Args same = {"--verbose", "validate", "--diff=", file};
  ProcessResult r = Quillet(same);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Echo(same) +
                       "Starting validation process.\n"
                       "No manifest file provided, using manifest.txt.\n"
                       "No diff file provided, using diff.txt.\n"
                       "Checking with CRC algorithm: CRC-32\n"
                       "The files signature matched.\n"
                       "Signature -  CBF43926\n"
                       "SUCCESS - Validation Successful\n");
  EXPECT_EQ(Read("diff.txt"), "");

  // Another spelling of the same file: a name mismatch, the file is not read.
  fs::create_directory_symlink(scratch / "one", scratch / "link");
  const std::string other = scratch / "link/file.bin";
  const Args spelled = {"validate", other};
  r = Quillet(spelled);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Echo(spelled) + "ERROR - File Name did not match. Wanted " + file + " got " +
                       other + "\nFAIL - Validation Not Successful\n");
  EXPECT_EQ(Read("diff.txt"), Value(file, file, other));

  // Changed content.
  WriteOver(file, "12345678X");
  r = Quillet({"validate", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Read("diff.txt"), Value(file, "CBF43926", "F14168E8"));

  // An unknown CRC name in the manifest.
  std::string manifest = Read("manifest.txt");
  for (std::size_t at; (at = manifest.find("\"CRC-32\"")) != std::string::npos;) {
    manifest.replace(at, 8, "\"CRC-99\"");
  }
  scratch.WriteFile("unknown.json", manifest);
  const Args unknown = {"validate", "--manifest=unknown.json", file};
  r = Quillet(unknown);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Echo(unknown) + "Could not find algorithm:  CRC-99\nFAIL - Validation Not Successful\n");
  // The file could not be checked: a difference with nothing obtained.
  EXPECT_EQ(Read("diff.txt"), file + "\r\nExpected  CBF43926\nObtained   \n\r\n");
  EXPECT_EQ(r.err,
            "quillet: note: the file could not be signed again with the manifest's algorithm "
            "CRC-99; the difference is in diff.txt\n");

  // A file that cannot be read.
  fs::remove(file);
  MakeSocket(file);
  const Args unreadable = {"validate", file};
  r = Quillet(unreadable);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Echo(unreadable) + "There was an error signing file open " + file +
                       ": not a regular file\nFAIL - Validation Not Successful\n");
  EXPECT_EQ(r.err, "quillet: note: the file could not be signed again: open " + file +
                       ": not a regular file; the difference is in diff.txt\n");
  EXPECT_EQ(Read("diff.txt"), file + "\r\nExpected  CBF43926\nObtained   \n\r\n");
}

}  // namespace
}  // namespace quillet::testing
