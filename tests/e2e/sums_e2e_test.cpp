// Checksum lists in and out: the lists `sign --sums` writes are checked by
// sha256sum, md5sum and rhash themselves, and the lists those tools write
// are checked by `validate --sums`, with changed, missing and malformed lines.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace quillet::testing {
namespace {

// Fixture of four files: one at the top, one in docs, an empty one two levels down, and one whose
// name holds a space. Each list written from this tree therefore has four lines, and the quoting
// of names is exercised.
class Sums : public EndToEnd {
 protected:
  void SetUp() override {
    WriteOver(scratch / "tree/hello.txt", "Hello, quillet.\n");
    WriteOver(scratch / "tree/docs/notes.txt", "First notes.\n");
    WriteOver(scratch / "tree/docs/deeper/empty.txt", "");
    WriteOver(scratch / "tree/with space.txt", "spaced\n");
  }
};

TEST_F(Sums, ListsWeWriteAreAcceptedByTheToolsThatReadThem) {
  // One signing setup and the external command that must accept the list it writes.
  struct Row {
    std::string hash;
    std::string format;   // "" for the default
    std::string checker;  // run in the list's folder with the list as its argument
  };
  const std::vector<Row> rows = {
      {"SHA256", "", "sha256sum -c --strict"},
      {"SHA256", "bsd", "sha256sum -c --strict"},
      {"MD5", "", "md5sum -c --strict"},
      {"SHA1", "", "sha1sum -c --strict"},
      {"SHA512", "bsd", "sha512sum -c --strict"},
      {"SHA256", "", "rhash -c"},
      {"MD5", "bsd", "rhash -c"},
      {"SHA3-256", "bsd", "rhash -c"},
      {"SHA3-512", "bsd", "rhash -c"},
  };
  // Each row signs the tree again and overwrites lists/SUMS. Rows share only notes.txt, which each
  // row puts back at its end.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.hash + " " + row.format + " " + row.checker);
    // The list lies in a folder of its own: its paths lead from there.
    std::vector<std::string> args = {"sign", "--hash=" + row.hash, "--sums=lists/SUMS"};
    // Only rows with a format pass --sumsFormat, so leaving the option out is how the default
    // format is tested.
    if (!row.format.empty()) args.push_back("--sumsFormat=" + row.format);
    args.push_back("tree");
    std::filesystem::create_directories(scratch / "lists");
    const ProcessResult signedTree = Quillet(args);
    ASSERT_EQ(signedTree.status, 0) << signedTree.err;
    const std::string list = Read("lists/SUMS");
    // One line per file, empty.txt included, so an empty file still gets a digest line.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 4) << list;
    // The list lies in lists/, so the path to notes.txt first climbs one level:
    // ../tree/docs/notes.txt.
    EXPECT_NE(list.find("../tree/docs/notes.txt"), std::string::npos) << list;

    // The checker runs inside lists/ and names the list as SUMS, so it resolves the ../tree paths
    // as a user in that folder would.
    const ProcessResult checked = Shell(scratch / "lists", row.checker + " SUMS");
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;

    // And the tool sees a change.
    WriteOver(scratch / "tree/docs/notes.txt", "Second notes.\n");
    // Changed content must make the checker fail, showing it read the files rather than accepting
    // the list unread.
    EXPECT_NE(Shell(scratch / "lists", row.checker + " SUMS").status, 0);
    // Restores the first text so the next row signs and checks the same contents.
    WriteOver(scratch / "tree/docs/notes.txt", "First notes.\n");
  }
}

TEST_F(Sums, AListWrittenThroughALinkedFolderLeadsFromWhereTheSystemFindsIt) {
  // lnk names a folder two levels further down elsewhere: from there the
  // tree is three levels up, not one as the name lnk/SUMS would suggest.
  std::filesystem::create_directories(scratch / "elsewhere/deep/lists");
  // The link's target is relative and is resolved from scratch, where lnk lies.
  std::filesystem::create_directory_symlink("elsewhere/deep/lists", scratch / "lnk");
  const ProcessResult signedTree = Quillet({"sign", "--hash=SHA256", "--sums=lnk/SUMS", "tree"});
  ASSERT_EQ(signedTree.status, 0) << signedTree.err;
  // Read by its real path, to show the list was written to the folder the link leads to.
  const std::string list = Read("elsewhere/deep/lists/SUMS");
  // From elsewhere/deep/lists, three "../" steps reach scratch, where tree lies. Treating lnk/..
  // as a plain name would give one step.
  EXPECT_NE(list.find("  ../../../tree/docs/notes.txt\n"), std::string::npos) << list;

  // Checked in the list's folder by either name, and by validate through
  // either name from the current folder.
  for (const char* folder : {"elsewhere/deep/lists", "lnk"}) {
    SCOPED_TRACE(folder);
    const ProcessResult checked = Shell(scratch / folder, "sha256sum -c --strict SUMS");
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    const ProcessResult validated =
        Quillet({"validate", "--sums=" + std::string(folder) + "/SUMS", "--hash=SHA256"});
    EXPECT_EQ(validated.status, 0) << validated.out << validated.err;
    // An empty diff.txt means no listed file differed.
    EXPECT_EQ(Read("diff.txt"), "");
  }
}

TEST_F(Sums, NamesThatNeedEscapingAreWrittenAsSha256sumWritesThem) {
  // Names holding a backslash, a line feed, a tab, a carriage return, and a backslash followed by
  // a line feed, plus one plain name. Each file's content is its own name, so every digest
  // differs.
  const std::vector<std::string> names = {"back\\slash.txt", "line\nfeed.txt", "both\\\n.txt",
                                          "plain.txt",       "tab\there.txt",  "cr\rname.txt"};
  for (const std::string& name : names) WriteOver(scratch / ("odd/" + name), name);
  // The lists lie in the tree, left out of it.
  ASSERT_EQ(
      Quillet({"sign", "--hash=SHA256", "--sums=odd/SUMS", "--exclude=SUMS,TAGGED", "odd"}).status,
      0);
  ASSERT_EQ(Quillet({"sign", "--hash=SHA256", "--sumsFormat=bsd", "--sums=odd/TAGGED",
                     "--exclude=SUMS,TAGGED", "odd"})
                .status,
            0);
  // The same lines as sha256sum's, in whatever order each writes them.
  const auto sortedLines = [](const std::string& text) {
    // Splits on '\n' and sorts, so the comparison ignores the order in which entries were written.
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
      const std::size_t end = text.find('\n', pos);
      lines.push_back(text.substr(pos, end - pos));
      pos = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  // The globs match the six files and leave SUMS and TAGGED out of sha256sum's own output.
  std::string globs;
  for (const char* pattern : {"back*", "line*", "both*", "plain*", "tab*", "cr*"}) {
    globs += std::string(" ") + pattern;
  }
  const ProcessResult gnu = Shell(scratch / "odd", "sha256sum" + globs);
  // --tag gives the BSD-style lines that TAGGED is compared against.
  const ProcessResult bsd = Shell(scratch / "odd", "sha256sum --tag" + globs);
  ASSERT_EQ(gnu.status, 0) << gnu.err;
  EXPECT_EQ(sortedLines(Read("odd/SUMS")), sortedLines(gnu.out));
  EXPECT_EQ(sortedLines(Read("odd/TAGGED")), sortedLines(bsd.out));
  // sha256sum must also check both lists that quillet wrote.
  EXPECT_EQ(
      Shell(scratch / "odd", "sha256sum -c --strict SUMS && sha256sum -c --strict TAGGED").status,
      0);
  // And read back by validate --sums.
  EXPECT_EQ(Quillet({"validate", "--sums=odd/SUMS", "--hash=SHA256"}).status, 0);
  // The tagged list passes without --hash, since each of its lines names its digest. The untagged
  // SUMS is given --hash=SHA256.
  EXPECT_EQ(Quillet({"validate", "--sums=odd/TAGGED"}).status, 0);
}

TEST_F(Sums, ListsMadeByOtherToolsAreChecked) {
  struct Row {
    std::string maker;  // run in tree/ writing ../SUMS
    // Options added to validate. Rows without any leave the choice of digest to the list itself.
    std::vector<std::string> options;
  };
  // The quotes keep "with space.txt" as one shell argument.
  const std::string files = "hello.txt docs/notes.txt docs/deeper/empty.txt 'with space.txt'";
  const std::vector<Row> rows = {
      {"sha256sum " + files, {"--hash=SHA256"}},
      {"sha256sum --tag " + files, {}},
      {"md5sum " + files, {}},
      {"sha1sum -b " + files, {}},
      {"sha512sum " + files, {"--hash=SHA512"}},
      {"rhash --sha3-256 --bsd " + files, {}},
      {"rhash --sha256 " + files, {"--hash=SHA256"}},
      {"rhash --bsd --md5 --sha1 " + files, {}},  // two lines per file
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.maker);
    // Made inside tree, so the list's paths are relative to tree and carry no folder prefix.
    const ProcessResult made = Shell(scratch / "tree", row.maker + " > ../SUMS");
    ASSERT_EQ(made.status, 0) << made.err;
    // The list's paths are relative to its folder, not to where quillet runs.
    const std::string list = Read("SUMS");
    std::string moved;
    std::size_t pos = 0;
    // Each line gets its path rewritten so that it leads from list/ to the file.
    while (pos < list.size()) {
      std::size_t end = list.find('\n', pos);
      std::string line = list.substr(pos, end - pos);
      pos = end + 1;
      // Every path gains "../tree/" in front: the list goes to list/.
      const std::size_t open = line.find(" (");
      // BSD-style line, "ALG (path) = digest": the prefix goes right after " (". For example, "MD5
      // (hello.txt) = …" becomes "MD5 (../tree/hello.txt) = …".
      if (line.rfind(") = ") != std::string::npos && open != std::string::npos) {
        line.insert(open + 2, "../tree/");
      } else {
        // GNU-style line, "digest  path", or "digest *path" from sha1sum -b. at starts after the
        // first space and steps past a second space or a '*'. For "ab12  hello.txt", gap is 4 and
        // at moves from 5 to 6, giving "ab12  ../tree/hello.txt".
        const std::size_t gap = line.find(' ');
        std::size_t at = gap + 1;
        if (line[at] == ' ' || line[at] == '*') ++at;
        line.insert(at, "../tree/");
      }
      moved += line + "\n";
    }
    // list/ is a different folder from scratch, where the maker wrote ../SUMS, so the list must be
    // read relative to its own folder.
    WriteOver(scratch / "list/SUMS", moved);

    std::vector<std::string> args = {"validate", "--sums=list/SUMS"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    const ProcessResult passed = Quillet(args);
    EXPECT_EQ(passed.status, 0) << passed.out << passed.err;
    // A passing run prints only the echo and the success line.
    EXPECT_EQ(passed.out, Echo(args) + "SUCCESS - Validation Successful\n");
    EXPECT_EQ(Read("diff.txt"), "");

    // A changed file and a missing one.
    WriteOver(scratch / "tree/hello.txt", "Hello, world.\n");
    // Moved rather than deleted, so the same file can be put back after the checks.
    std::filesystem::rename(scratch / "tree/docs/notes.txt", scratch / "notes.kept");
    const ProcessResult failed = Quillet(args);
    EXPECT_EQ(failed.status, 1);
    // The status is 1 for mismatches, and standard output holds only the summary.
    EXPECT_EQ(failed.out, Echo(args) + "Files did not match\nFAIL - Validation Not Successful\n");
    const std::string diff = Read("diff.txt");
    // Each path joined to the list's folder, cleaned.
    EXPECT_NE(diff.find("tree/hello.txt\r\nExpected  "), std::string::npos) << diff;
    EXPECT_NE(diff.find("tree/docs/notes.txt\r\nExpected  "), std::string::npos) << diff;
    // The report shows the joined paths without "..": "list/../tree/hello.txt" is reported as
    // ending in tree/hello.txt.
    EXPECT_EQ(diff.find(".."), std::string::npos) << diff;
    EXPECT_NE(diff.find("Obtained   \n"), std::string::npos) << diff;  // the missing one
    EXPECT_NE(failed.err.find("quillet: note: "), std::string::npos);
    // Puts back both files so the next row's list matches again.
    std::filesystem::rename(scratch / "notes.kept", scratch / "tree/docs/notes.txt");
    WriteOver(scratch / "tree/hello.txt", "Hello, quillet.\n");
  }
}

TEST_F(Sums, TheVerdictIsTheSameWithOneJobAndWithMany) {
  // Forty files of i × 997 bytes, from 0 bytes for f0 to 38 883 for f39, so the checks take
  // differing times when run in parallel.
  for (int i = 0; i < 40; ++i) {
    WriteOver(scratch / ("many/f" + std::to_string(i) + ".txt"), std::string(i * 997, 'x'));
  }
  // The list is made before f7 is changed and f30 removed, so both entries fail against it.
  ASSERT_EQ(Shell(scratch / "many", "sha256sum --tag f*.txt > SUMS").status, 0);
  WriteOver(scratch / "many/f7.txt", "changed");
  std::filesystem::remove(scratch / "many/f30.txt");
  const ProcessResult one = Quillet({"--jobs=1", "validate", "--sums=many/SUMS"});
  // Read between the runs, since the second run writes diff.txt again.
  const std::string oneDiff = Read("diff.txt");
  const ProcessResult four = Quillet({"--jobs=4", "validate", "--sums=many/SUMS"});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(four.status, 1);
  // The same notes and an identical diff show that the number of jobs changes neither the content
  // nor the order of the report.
  EXPECT_EQ(one.err, four.err);
  EXPECT_EQ(oneDiff, Read("diff.txt"));
  // In list order: the shell's glob put f30.txt before f7.txt.
  EXPECT_EQ(oneDiff.find("many/f30.txt\r\n"), 0u) << oneDiff;
  EXPECT_NE(oneDiff.find("many/f7.txt\r\n"), std::string::npos) << oneDiff;
}

TEST_F(Sums, TheDigestOfAnUntaggedListIsChosenAsItsUsersExpect) {
  // GNU lines of SHA3-256 (made from a tagged list), SHA256 and MD5.
  ASSERT_EQ(Quillet({"sign", "--hash=SHA3-256", "--sums=tree/sha3.tagged", "--sumsFormat=bsd",
                     "--manifest=m1", "--output=o1", "tree"})
                .status,
            0);
  // sed turns each "SHA3-256 (path) = digest" line into "digest  path", giving list.txt an
  // untagged SHA3-256 list whose name gives no hint. SHA256SUMS, plain and x.md5 are made directly
  // by the GNU tools.
  ASSERT_EQ(Shell(scratch / "tree",
                  "sed -E 's/^SHA3-256 \\((.*)\\) = ([0-9a-f]+)$/\\2  \\1/' sha3.tagged > "
                  "list.txt && sha256sum hello.txt docs/notes.txt > SHA256SUMS && sha256sum "
                  "hello.txt > plain && md5sum hello.txt > x.md5")
                .status,
            0);
  struct Row {
    std::string list;
    int status;
    std::string errContains;  // empty: no note expected
  };
  // Lists named SHA256SUMS and x.md5 are read without a note. The others get a note naming the
  // digest chosen by trying the candidates on the first listed file.
  const std::vector<Row> rows = {
      // The list's name says it.
      {"tree/SHA256SUMS", 0, ""},
      {"tree/x.md5", 0, ""},
      // Its name says nothing: the candidate that matches the first file.
      {"tree/list.txt", 0,
       "quillet: note: the list does not name its digest: SHA3-256 was chosen, the one of "
       "SHA256, SHA512-256, SHA3-256 that gives the listed value of tree/hello.txt"},
      {"tree/plain", 0, "SHA256 was chosen"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.list);
    const ProcessResult r = Quillet({"validate", "--sums=" + row.list});
    EXPECT_EQ(r.status, row.status) << r.out << r.err;
    if (row.errContains.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(row.errContains), std::string::npos) << r.err;
    }
  }
  // A digest that no candidate gives: a stop that asks for --hash, nothing
  // reported as changed.
  WriteOver(scratch / "tree/bad", std::string(64, 'a') + "  hello.txt\n");
  // diff.txt is seeded so that finding it unchanged shows validate stopped before writing a
  // report.
  WriteOver(scratch / "diff.txt", "earlier");
  ProcessResult r = Quillet({"validate", "--sums=tree/bad"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("tree/bad: line 1: none of SHA256, SHA512-256, SHA3-256 gives the listed "
                       "digest of tree/hello.txt: name the list's digest with --hash"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Read("diff.txt"), "earlier");
  // --hash still decides.
  r = Quillet({"validate", "--sums=tree/list.txt", "--hash=SHA256"});
  EXPECT_EQ(r.status, 1);

  // Every listed file missing: a note on where they were looked for.
  WriteOver(scratch / "lists/SHA256SUMS", ReadFile(scratch / "tree/SHA256SUMS"));
  r = Quillet({"validate", "--sums=lists/SHA256SUMS"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("quillet: note: none of the listed files is there: their paths were taken "
                       "relative to the list's folder, " +
                       (scratch / "lists")),
            std::string::npos)
      << r.err;
}

TEST_F(Sums, BadListsAndOptionsAreClearErrors) {
  struct Row {
    std::string list;  // written to SUMS, empty for none
    std::vector<std::string> args;
    std::string errContains;
  };
  // Sixty-four hexadecimal digits, the length shared by the three candidates named in the second
  // row's message.
  const std::string sha256 = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";
  const std::vector<Row> rows = {
      {"# made by hand\n" + sha256 + "  a.txt\nnot a line\n",
       {"validate", "--sums=SUMS", "--hash=SHA256"},
       "SUMS: line 3: not a checksum line"},
      {sha256 + "  a.txt\n",
       {"validate", "--sums=SUMS"},
       "SUMS: the digests may be SHA256, SHA512-256, SHA3-256 and no listed file could be read "
       "to tell which: name it with --hash"},
      {sha256 + "  a.txt\n",
       {"validate", "--sums=SUMS", "--hash=MD5"},
       "SUMS: line 1: a MD5 digest has 32 hexadecimal digits, not 64"},
      {"BLAKE2B (a.txt) = abcd\n",
       {"validate", "--sums=SUMS"},
       "SUMS: line 1: BLAKE2B is not a digest quillet can check"},
      {"\n\n", {"validate", "--sums=SUMS"}, "SUMS: the list names no file"},
      {"",
       {"validate", "--sums=SUMS", "--manifest=m.txt"},
       "--sums and --manifest cannot be used together"},
      {"", {"validate", "--sums=SUMS", "tree"}, "validate --sums takes no PATH"},
      {"",
       {"validate", "--sums=SUMS", "--ignoreFirst"},
       "--ignoreFirst compares a manifest's top folder"},
      {"", {"validate", "--sums=SUMS", "--hashSecret=k"}, "--sums cannot be used with a key"},
      {"",
       {"validate", "--hash=SHA256"},
       "--hash names the digest of a checksum list's lines: it needs --sums"},
      {"", {"validate", "--sums=SUMS", "--diff=SUMS"}, "--sums and --diff name the same file"},
      {"", {"validate", "--sums=SUMS", "--json=diff.txt"}, "--diff and --json name the same file"},
      {"",
       {"sign", "--crc=CRC-32", "--sums=SUMS", "tree"},
       "--sums writes digests that other tools check: it needs --hash"},
      {"",
       {"sign", "--hash=SHA256", "--hashSecret=k", "--sums=SUMS", "tree"},
       "--sums cannot be used with a key"},
      {"", {"sign", "--hash=SHA3-256", "--sums=SUMS", "tree"}, "add --sumsFormat=bsd for SHA3-256"},
      {"", {"sign", "--hash=SHA256", "--sumsFormat=bsd", "tree"}, "--sumsFormat needs --sums"},
      {"",
       {"sign", "--hash=SHA256", "--sums=output.txt", "tree"},
       "--output and --sums name the same file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.errContains);
    // SUMS is removed first, so rows with an empty list string run with no list at all.
    std::filesystem::remove(scratch / "SUMS");
    if (!row.list.empty()) WriteOver(scratch / "SUMS", row.list);
    // diff.txt is seeded each time so that the unchanged content after the run proves no
    // comparison took place.
    WriteOver(scratch / "diff.txt", "earlier");
    const ProcessResult r = Quillet(row.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(row.errContains), std::string::npos) << r.err;
    EXPECT_EQ(Read("diff.txt"), "earlier");  // nothing was compared
  }
}

TEST_F(Sums, AnEntryWithoutContentIsLeftOutOfTheListWithANote) {
  // A FIFO is an entry with no content to hash.
  ASSERT_EQ(mkfifo((scratch / "tree/pipe").c_str(), 0600), 0);
  const ProcessResult r = Quillet({"sign", "--hash=MD5", "--sums=SUMS", "tree"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "quillet: note: 1 entry without content (links to folders, dangling links, FIFOs, "
            "sockets, devices) recorded with empty signatures and what they are; first: " +
                (scratch / "tree/pipe") +
                " (fifo)\n"
                "quillet: note: 1 signed file has no digest (an entry without content or a file "
                "that could not be read) and is not in the checksum list SUMS\n");
  // The pipe has no line in SUMS, and md5sum, run from scratch, accepts the remaining lines.
  EXPECT_EQ(Read("SUMS").find("pipe"), std::string::npos);
  EXPECT_EQ(Shell(scratch.path(), "md5sum -c --strict SUMS").status, 0);
  // A list naming a FIFO is a changed entry, never read.
  WriteOver(scratch / "FIFOSUMS", "d41d8cd98f00b204e9800998ecf8427e  tree/pipe\n");
  // Opening a FIFO for reading blocks until a writer opens it, so the entry is reported without
  // reading. The diff shows the listed digest against an empty Obtained value.
  const ProcessResult v = Quillet({"validate", "--sums=FIFOSUMS"});
  EXPECT_EQ(v.status, 1);
  EXPECT_EQ(Read("diff.txt"),
            "tree/pipe\r\nExpected  d41d8cd98f00b204e9800998ecf8427e\nObtained   \n\r\n");
}

}  // namespace
}  // namespace quillet::testing
