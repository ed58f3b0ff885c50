// Sign → change → validate round trips: exact diff-file bytes, console lines
// and exit statuses for both families and both orders.

#include <filesystem>
#include <functional>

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
};

const std::vector<Family>& Families() {
  static const std::vector<Family> families = {
      {"CRC-32", {"--crc=CRC-32"}, true},
      {"CRC-32 ZIR", {"--crc=CRC-32", "--sorttype=ZIR"}, true},
      {"CRC64_XZ", {"--crc=CRC64_XZ"}, true},
      {"SHA256", {"--hash=SHA256"}, false},
      {"SHA3-256 ZIR", {"--hash=SHA3-256", "--sorttype=ZIR"}, false},
  };
  return families;
}

TEST_F(Validate, UnchangedTreePassesWithAnEmptyDiffFile) {
  for (const Family& family : Families()) {
    SCOPED_TRACE(family.name);
    Args sign = {"sign", "--exclude=*.log"};
    sign.insert(sign.end(), family.signOptions.begin(), family.signOptions.end());
    sign.push_back(tree);
    ASSERT_EQ(Quillet(sign).status, 0);
    scratch.WriteFile("diff.txt", "left over from an earlier run");
    const Args args = {"validate", tree};
    ProcessResult r = Quillet(args);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, Echo(args) + "Signature -  " + Signatures(Manifest("manifest.txt"))[""] +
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

      const Args args = {"validate", "--manifest=before.json", root};
      ProcessResult r = Quillet(args);
      const std::string expected =
          change.entries(root, Signatures(Manifest("before.json")), Signatures(Manifest("after.json")),
                         family);
      EXPECT_EQ(Read("diff.txt"), expected);
      if (expected.empty()) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(r.out.size() - 32), "SUCCESS - Validation Successful\n");
      } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, Echo(args) + "Files did not match\nFAIL - Validation Not Successful\n");
      }
      EXPECT_EQ(r.err, "");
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

TEST_F(Validate, AKeyedManifestWithoutTheKey) {
  for (std::string sort : {"Quillet", "ZIR"}) {
    SCOPED_TRACE(sort);
    ASSERT_EQ(Quillet({"sign", "--hash=SHA1", "--hashSecret=k", "--sorttype=" + sort,
                       "--exclude=*.log", tree})
                  .status,
              0);
    ProcessResult without = Quillet({"validate", tree});
    const std::string diff = Read("diff.txt");
    ProcessResult with = Quillet({"validate", "--hashSecret=k", tree});
    EXPECT_EQ(with.status, 0);
    EXPECT_EQ(Read("diff.txt"), "");
    if (sort == "ZIR") {
      // Files are digested unkeyed in ZIR order and folders are not compared.
      EXPECT_EQ(without.status, 0);
      EXPECT_EQ(diff, "");
    } else {
      EXPECT_EQ(without.status, 1);
      for (std::string file : {"/B/C/c.txt", "/B/b.txt", "/D/d.txt", "/a.txt"}) {
        EXPECT_NE(diff.find(tree + file + "\r\nExpected  "), std::string::npos) << file;
      }
    }
  }
}

TEST_F(Validate, AFileThatCannotBeReadNeverMatches) {
  MakeSocket(tree + "/B/sock");
  ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "--exclude=*.log", tree}).status, 0);
  EXPECT_NE(Read("manifest.txt").find("\"Path\": \"sock\""), std::string::npos);
  ProcessResult r = Quillet({"validate", tree});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("ERROR - Could not sign file " + tree + "/B/sock"), std::string::npos);
  EXPECT_EQ(Read("diff.txt"), tree + "/B/sock\r\nExpected  \nObtained   \n\r\n");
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
  EXPECT_EQ(Read("diff.txt"), "");

  // A file that cannot be read.
  fs::remove(file);
  MakeSocket(file);
  const Args unreadable = {"validate", file};
  r = Quillet(unreadable);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Echo(unreadable) + "There was an error signing file open " + file +
                       ": not a regular file\nFAIL - Validation Not Successful\n");
}

}  // namespace
}  // namespace quillet::testing
