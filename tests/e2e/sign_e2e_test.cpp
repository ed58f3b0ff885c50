// Signing runs seen from outside: console lines, the manifest's exact bytes,
// and which files are written.

#include <unistd.h>

#include "e2e/e2e_support.h"

namespace quillet::testing {
namespace {

using Args = std::vector<std::string>;

class Sign : public EndToEnd {
 protected:
  // Runs before each test and builds a.txt (6 bytes) at the top and b.txt (9 bytes) in folder B,
  // 15 bytes in all. These are the sizes and counts that TreeManifest writes into its expected
  // text.
  void SetUp() override {
    scratch.WriteFile("tree/a.txt", "hello\n");
    scratch.WriteFile("tree/B/b.txt", "123456789");
    // The tree's path as a string. It is both the PATH argument of each command and the root that
    // the expected manifest and the console lines name.
    tree = scratch / "tree";
  }
  std::string tree;
};

// Builds the Signature object at the given indent. SigRef is the "<UUID>" placeholder, so the
// result can only equal a manifest after Normalized. With indent "    ", algorithm "CRC-32" and
// value "76B8C5C8", the inner lines read `      "Algorithm": "CRC-32",` and `      "Signature":
// "76B8C5C8"`.
std::string SignatureBlock(const std::string& indent, const std::string& algorithm,
                           const std::string& value) {
  return indent + "\"Signature\": {\n" + indent + "  \"SigRef\": \"<UUID>\",\n" + indent +
         "  \"Algorithm\": \"" + algorithm + "\",\n" + indent + "  \"Signature\": \"" + value +
         "\"\n" + indent + "}\n";
}

// Builds one file entry with its Signature block nested two spaces deeper. The text ends at the
// closing brace with no comma or newline, so the caller adds the separator, as TreeManifest does
// after each single-entry Files list.
std::string FileRecord(const std::string& indent, const std::string& name, int bytes,
                       const std::string& algorithm, const std::string& sig) {
  return indent + "{\n" + indent + "  \"Path\": \"" + name + "\",\n" + indent +
         "  \"Bytes\": " + std::to_string(bytes) + ",\n" + indent +
         "  \"Date\": \"<DATE>\",\n" + indent + "  \"Time\": \"<TIME>\",\n" +
         SignatureBlock(indent + "  ", algorithm, sig) + indent + "}";
}

// The manifest of the a.txt, B/b.txt tree for one algorithm.
std::string TreeManifest(const std::string& root, const std::string& algorithm,
                         const std::string& type, bool usedSecret, const std::string& sort,
                         const std::string& aSig, const std::string& bSig,
                         const std::string& bDirSig, const std::string& topSig) {
  // The top-level File object stays empty for a directory signing, and Dir carries the whole tree.
  // Its counts are fixed for the fixture: Bytes 15 = 6 + 9 at the root and 9 in B. The comparison
  // is on whole strings, so key order, spacing and indents must match the written manifest
  // exactly.
  return "{\n"
         "  \"SignType\": \"directory\",\n"
         "  \"File\": {\n"
         "    \"Path\": \"\",\n"
         "    \"Bytes\": 0,\n"
         "    \"Date\": \"\",\n"
         "    \"Time\": \"\",\n"
         "    \"Signature\": {\n"
         "      \"SigRef\": \"\",\n"
         "      \"Algorithm\": \"\",\n"
         "      \"Signature\": \"\"\n"
         "    }\n"
         "  },\n"
         "  \"Dir\": {\n"
         "    \"Path\": \"" + root + "\",\n"
         "    \"TotalFileCount\": 2,\n"
         "    \"TotalDirCount\": 2,\n"
         "    \"FileCount\": 1,\n"
         "    \"Bytes\": 15,\n"
         "    \"Files\": [\n" +
         FileRecord("      ", "a.txt", 6, algorithm, aSig) + "\n"
         "    ],\n"
         "    \"Dirs\": [\n"
         "      {\n"
         "        \"Path\": \"B\",\n"
         "        \"TotalFileCount\": 1,\n"
         "        \"TotalDirCount\": 0,\n"
         "        \"FileCount\": 1,\n"
         "        \"Bytes\": 9,\n"
         "        \"Files\": [\n" +
         FileRecord("          ", "b.txt", 9, algorithm, bSig) + "\n"
         "        ],\n"
         "        \"Dirs\": [],\n"
         "        \"Date\": \"<DATE>\",\n"
         "        \"Time\": \"<TIME>\",\n" +
         SignatureBlock("        ", algorithm, bDirSig) +
         "      }\n"
         "    ],\n"
         "    \"Date\": \"<DATE>\",\n"
         "    \"Time\": \"<TIME>\",\n" +
         SignatureBlock("    ", algorithm, topSig) +
         "  },\n"
         "  \"Algorithm\": {\n"
         "    \"SigRef\": \"<UUID>\",\n"
         "    \"Algorithm\": \"" + algorithm + "\",\n"
         "    \"Type\": \"" + type + "\",\n"
         "    \"UsedSecret\": " + (usedSecret ? "true" : "false") + ",\n"
         "    \"SASSeed\": \"\"\n"
         "  },\n"
         "  \"Sort\": \"" + sort + "\",\n"
         "  \"Include\": \"\",\n"
         "  \"Exclude\": \"\",\n" +
         // A keyed manifest is authenticated as a whole.
         (usedSecret ? "  \"Authentication\": \"<AUTHENTICATION>\",\n" : "") +
         "  \"Validated\": false,\n"
         "  \"Err\": null\n"
         "}";
}

TEST_F(Sign, Crc32TreeWritesTheExactManifest) {
  const Args args = {"sign", "--crc=CRC-32", tree};
  ProcessResult r = Quillet(args);
  ASSERT_EQ(r.status, 0) << r.err;
  // Standard output is the echoed command, then the root's signature (the same value passed as
  // topSig below), then the success line.
  EXPECT_EQ(r.out, Echo(args) + "Signature -  76B8C5C8\nSUCCESS - Signing\n");
  EXPECT_EQ(r.err, "");
  // CRC-32 values from an independent implementation (zlib's crc32).
  EXPECT_EQ(Normalized(Read("manifest.txt")),
            TreeManifest(tree, "CRC-32", "CRC", false, "Quillet", "363A3020", "CBF43926",
                         "77EAC1B8", "76B8C5C8"));
  // output.txt is written even though the command names no --output.
  EXPECT_TRUE(Exists("output.txt"));
  // One UUID for the whole run.
  const std::string manifest = Read("manifest.txt");
  // Matches lowercase version-4 UUIDs, with version digit 4 and variant digit 8, 9, a or b. It
  // runs on the raw manifest, before any placeholder stands in for them.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  // A set keeps only distinct matches, so several SigRefs holding the same UUID count once.
  std::set<std::string> refs;
  for (auto it = std::sregex_iterator(manifest.begin(), manifest.end(), uuid);
       it != std::sregex_iterator(); ++it) {
    refs.insert(it->str());
  }
  // Exactly one: zero would mean no SigRef held a UUID, and two or more would mean entries of one
  // run got different references.
  EXPECT_EQ(refs.size(), 1u);
}

TEST_F(Sign, ZirOrderCombinesChildSignatures) {
  const Args args = {"sign", "--crc=CRC-32", "--sorttype=ZIR", "--manifest=zir.json", tree};
  ProcessResult r = Quillet(args);
  ASSERT_EQ(r.status, 0) << r.err;
  // The a.txt, b.txt and B values equal those of the default-order run. Only the root's signature
  // differs (FAFF1DEA against 76B8C5C8), so the sort type changes how the root combines its
  // children.
  EXPECT_EQ(r.out, Echo(args) + "Signature -  FAFF1DEA\nSUCCESS - Signing\n");
  EXPECT_EQ(Normalized(Read("zir.json")),
            TreeManifest(tree, "CRC-32", "CRC", false, "ZIR", "363A3020", "CBF43926", "77EAC1B8",
                         "FAFF1DEA"));
}

TEST_F(Sign, KeyedZirHashRunNamesNoSecretAnywhere) {
  // --hashSecret takes its value as the next argument. That value is "key", the text the loop
  // below searches for.
  const Args args = {"sign", "--hash=SHA256", "--hashSecret", "key", "--sorttype=ZIR", tree};
  ProcessResult r = Quillet(args);
  ASSERT_EQ(r.status, 0) << r.err;
  // SHA-256 and HMAC-SHA-256 values from an independent implementation
  // (Python's hashlib and hmac): files unkeyed and upper case in ZIR order,
  // directories keyed.
  const std::string a = "5891B5B522D5DF086D0FF0B110FBD9D21BB4FC7163AF34D08286A2E846F6BE03";
  const std::string b = "15E2B0D3C33891EBB0F1EF609EC419420C20E320CE94C65FBC8C3312448EB225";
  const std::string bDir = "C4DDE8D14C78A2B420AF6C27E82B2A4DD1CD1401448D8C79D75BED96C0EF4367";
  const std::string top = "06BA2C69A30DB000F9F10C172983BBBF1DED08801EA81AE53D8DDCA46AE5DDD0";
  // usedSecret true makes TreeManifest add the Authentication line, and the type is HASH rather
  // than CRC.
  EXPECT_EQ(Normalized(Read("manifest.txt")),
            TreeManifest(tree, "SHA256", "HASH", true, "ZIR", a, b, bDir, top));
  const std::string manifest = Read("manifest.txt");
  // Looks in the manifest, on standard output and in output.txt for the secret as a quoted value
  // or as a space-led word. Either form would show that the key was written out.
  for (const std::string& text : {manifest, r.out, Read("output.txt")}) {
    EXPECT_EQ(text.find("key\""), std::string::npos);
    EXPECT_EQ(text.find(" key"), std::string::npos);
  }
  // Standard error holds only the explanation of what the key does here.
  EXPECT_EQ(r.err,
            "quillet: note: with --sorttype=ZIR the file signatures are not keyed, only the "
            "folder signatures and the manifest as a whole\n");
  // The expected echo is the same command with the secret replaced by eight asterisks. The echoed
  // line keeps the option's place but hides its value.
  EXPECT_EQ(r.out, Echo({"sign", "--hash=SHA256", "--hashSecret", "********", "--sorttype=ZIR", tree}) +
                       "Signature -  " + top + "\nSUCCESS - Signing\n");
}

TEST_F(Sign, HashWinsOverCrc) {
  // Both a CRC and a hash are asked for on one file. The 32-digit lowercase MD5 digest on the
  // console and Type HASH in the manifest show that the hash was used.
  const Args args = {"sign", "--crc=CRC-32", "--hash=MD5", scratch / "tree/B/b.txt"};
  ProcessResult r = Quillet(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Echo(args) + "Signature -  25f9e794323b453885f5181f1b624d0b\nSUCCESS - Signing\n");
  EXPECT_NE(Read("manifest.txt").find("\"Type\": \"HASH\""), std::string::npos);
}

TEST_F(Sign, VerboseRunPrintsEveryStageInOrder) {
  const Args args = {"--verbose", "sign", "--crc=CRC-32", "--manifest=m.json", tree};
  ProcessResult r = Quillet(args);
  ASSERT_EQ(r.status, 0) << r.err;
  // Elapsed times vary between runs. Each " - Elapsed-<number><unit>" ending, with units from ns
  // to s, becomes " - Elapsed-T" before the exact comparison.
  const std::regex elapsed(" - Elapsed-[0-9.]+(ns|µs|ms|s)\n");
  // Parsing lists the root, a.txt, B, then b.txt. Signing then searches each folder and signs its
  // files, and the manifest name comes last before the signature. The "Included" and "Signed File"
  // lines carry two spaces before their tail.
  EXPECT_EQ(std::regex_replace(r.out, elapsed, " - Elapsed-T\n"),
            Echo(args) +
                "Starting signing process.\n"
                "Starting file structure parsing.\n"
                "Included " + tree + "  for signing\n"
                "Included " + tree + "/a.txt  for signing\n"
                "Included " + tree + "/B  for signing\n"
                "Included " + tree + "/B/b.txt  for signing\n"
                "Starting sign on CRC Alg CRC-32\n"
                "Searching path: " + tree + "\n"
                "Signing File " + tree + "/a.txt\n"
                "Signed File " + tree + "/a.txt  - Elapsed-T\n"
                "Searching path: " + tree + "/B\n"
                "Signing File " + tree + "/B/b.txt\n"
                "Signed File " + tree + "/B/b.txt  - Elapsed-T\n"
                "Using  m.json  for manifest.\n"
                "Signature -  76B8C5C8\n"
                "SUCCESS - Signing\n");
}

TEST_F(Sign, UnreadableFileInsideAHashTreeIsSignedEmptyAndNamed) {
  // A regular file whose reading fails: the program's own memory at offset
  // zero, through a link in the tree.
  ASSERT_EQ(::symlink("/proc/self/mem", (tree + "/B/mem").c_str()), 0);
  const Args args = {"sign", "--hash=MD5", tree};
  ProcessResult r = Quillet(args);
  // The files are written, but the signing is not complete: status 3.
  EXPECT_EQ(r.status, 3) << r.err;
  // Takes standard output after the echoed command and checks, with rfind anchored at position 0,
  // that it begins with the ERROR line. The text after "read <path>: " comes from the system and
  // is not compared.
  EXPECT_EQ(r.out.substr(Echo(args).size()).rfind("ERROR - Could not sign file " + tree +
                                                      "/B/mem read " + tree + "/B/mem: ",
                                                  0),
            0u)
      << r.out;
  // The SUCCESS line still appears, so only status 3 and the note on standard error tell this run
  // from a complete one.
  EXPECT_NE(r.out.find("SUCCESS - Signing\n"), std::string::npos);
  EXPECT_EQ(r.err, "quillet: note: the signing is not complete: 1 file could not be read (" +
                       tree +
                       "/B/mem) and has an empty signature; this manifest will fail validation "
                       "until they can be read\n");
  EXPECT_TRUE(Exists("manifest.txt"));
  EXPECT_TRUE(Exists("output.txt"));
}

TEST_F(Sign, AnUnwritableReportIsACommandLineErrorBeforeAnythingIsRead) {
  // --output names a file under a.txt, which the next line makes a regular file. Creating
  // report.txt then fails with "Not a directory".
  const Args args = {"sign", "--crc=CRC-32", "--output=a.txt/report.txt", scratch / "tree/a.txt"};
  scratch.WriteFile("a.txt", "not a folder");
  ProcessResult r = Quillet(args);
  EXPECT_EQ(r.status, 1);
  // Only the echo reaches standard output: the failure is reported as a command-line error before
  // any signing starts.
  EXPECT_EQ(r.out, Echo(args));
  EXPECT_EQ(r.err, "quillet: error: --output: create a.txt/report.txt: Not a directory\n");
  // No manifest exists, showing that the report path is tried before the tree is read.
  EXPECT_FALSE(Exists("manifest.txt"));
}

}  // namespace
}  // namespace quillet::testing
