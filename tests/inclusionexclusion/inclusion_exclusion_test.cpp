#include "inclusionexclusion/inclusion_exclusion.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quillet::inclusionexclusion {
namespace {

using Set = std::set<std::string>;
using List = std::vector<std::string>;

TEST(NewInclusionExclusionTest, SplitsTrimsUpperCasesAndClassifiesEntries) {
  // Blanks around entries, U+00A0 and U+3000 included, are trimmed; empty
  // pieces and a lone "*" stay in the lists but select nothing.
  const InclusionExclusion filter = NewInclusionExclusion(
      " *.ts,.JS ,\xC2\xA0src/\xE3\x80\x80,Makefile,,*,index.html,*.,a\\", "b/, *.md,x", false);

  EXPECT_EQ(filter.inclusion,
            " *.ts,.JS ,\xC2\xA0src/\xE3\x80\x80,Makefile,,*,index.html,*.,a\\");
  EXPECT_EQ(filter.exclusion, "b/, *.md,x");
  EXPECT_EQ(filter.inclusionList, (List{" *.ts", ".JS ", "\xC2\xA0src/\xE3\x80\x80", "Makefile",
                                        "", "*", "index.html", "*.", "a\\"}));
  EXPECT_EQ(filter.exclusionList, (List{"b/", " *.md", "x"}));
  EXPECT_EQ(filter.includeExtensions, (Set{"TS", "JS", ""}));
  EXPECT_EQ(filter.includeDirectories, (Set{"SRC"}));
  // A closing backslash does not make a directory entry.
  EXPECT_EQ(filter.includeFiles, (Set{"MAKEFILE", "INDEX.HTML", "A\\"}));
  EXPECT_EQ(filter.excludeExtensions, (Set{"MD"}));
  EXPECT_EQ(filter.excludeDirectories, (Set{"B"}));
  EXPECT_EQ(filter.excludeFiles, Set{});
  EXPECT_TRUE(filter.inclusionMode);
}

TEST(NewInclusionExclusionTest, EmptyTextsGiveEmptyListsAndNoInclusionMode) {
  const InclusionExclusion none = NewInclusionExclusion("", "", true);
  EXPECT_TRUE(none.inclusionList.empty());
  EXPECT_TRUE(none.exclusionList.empty());
  EXPECT_FALSE(none.inclusionMode);

  // A text made only of entries too short to classify still switches the
  // include list on, though every set stays empty.
  const InclusionExclusion commas = NewInclusionExclusion(",", " ", false);
  EXPECT_EQ(commas.inclusionList, (List{"", ""}));
  EXPECT_EQ(commas.exclusionList, (List{" "}));
  EXPECT_TRUE(commas.inclusionMode);
  EXPECT_TRUE(commas.includeExtensions.empty() && commas.includeDirectories.empty() &&
              commas.includeFiles.empty() && commas.excludeExtensions.empty() &&
              commas.excludeDirectories.empty() && commas.excludeFiles.empty());
}

enum class Kind { File, Dir };

struct Case {
  std::string include;
  std::string exclude;
  Kind kind;
  std::string path;
  bool expected;
};

TEST(InclusionExclusionTest, DecisionTable) {
  const std::vector<Case> cases = {
      // No lists: everything takes part.
      {"", "", Kind::File, "/p/a.txt", true},
      {"", "", Kind::File, "/p/noext", true},
      {"", "", Kind::Dir, "/p/bin", true},

      // Include extensions: only those, in any letter case; no extension, no entry.
      {"*.ts, *.js", "", Kind::File, "/p/a.ts", true},
      {"*.ts, *.js", "", Kind::File, "/p/A.Js", true},
      {"*.ts, *.js", "", Kind::File, "/p/Makefile", false},
      {"*.ts, *.js", "", Kind::File, "/p/a.tsx", false},
      {"*.ts, *.js", "", Kind::File, "/p/a.ts.bak", false},
      {"*.ts, *.js", "", Kind::Dir, "/p/anything", true},
      {".ts", "", Kind::File, "/p/b.TS", true},
      {"*.TXT", "", Kind::File, "/p/notes.txt", true},

      // Include and exclude together: extension exclusions are ignored, name
      // exclusions win anywhere in the tree.
      {"*.ts", "*.ts", Kind::File, "/p/a.ts", true},
      {"*.ts", "index.ts", Kind::File, "/p/index.ts", false},
      {"*.ts", "index.ts", Kind::File, "/p/deep/er/INDEX.TS", false},
      {"*.ts", "index.ts", Kind::File, "/p/main.ts", true},
      {"index.ts", "index.ts", Kind::File, "/p/index.ts", false},

      // Exclude extensions only.
      {"", "*.config, *.xml", Kind::File, "/p/web.config", false},
      {"", "*.config, *.xml", Kind::File, "/p/a.XML", false},
      {"", "*.config, *.xml", Kind::File, "/p/README", true},
      {"", "*.config, *.xml", Kind::File, "/p/a.txt", true},
      {"", "*.config, *.xml", Kind::File, "/p/x.xml/inner", true},  // dot in a parent only
      {"", "secret.txt", Kind::File, "/p/q/Secret.TXT", false},
      {"", "secret.txt", Kind::File, "/p/q/secret.txt.bak", true},

      // Exclude directories: by name at any depth; files are not affected.
      {"", "bin/, obj/", Kind::Dir, "/p/bin", false},
      {"", "bin/, obj/", Kind::Dir, "/p/x/OBJ", false},
      {"", "bin/, obj/", Kind::Dir, "/p/binary", true},
      {"", "bin/, obj/", Kind::Dir, "/p/bin/x", true},
      {"", "bin/, obj/", Kind::File, "/p/bin", true},
      // A path given with closing separators ends in its last name all the same.
      {"", "tree/", Kind::Dir, "/x/tree/", false},
      {"", "tree/", Kind::Dir, "/x/tree//", false},
      {"tree/", "", Kind::Dir, "/x/tree/", true},
      {"", "tree/", Kind::Dir, "/x/other/", true},
      {"", "notes.txt", Kind::File, "/x/notes.txt/", false},

      // Include a directory alone: files unfiltered, only directories named
      // src are entered, the target itself included.
      {"src/", "", Kind::Dir, "/p/src", true},
      {"src/", "", Kind::Dir, "/p/q/SRC", true},
      {"src/", "", Kind::Dir, "/p/lib", false},
      {"src/", "", Kind::Dir, "/p", false},
      {"src/", "", Kind::File, "/p/src/a.txt", true},
      {"src/", "lib/", Kind::Dir, "/p/src", true},
      // With a file exclusion, inclusion mode selects no file at all.
      {"src/", "*.md", Kind::File, "/p/src/a.txt", false},
      {"src/", "*.md", Kind::File, "/p/src/a.md", false},

      // Full-path entries: one file or directory, not its namesakes.
      {"/p/keep/a.txt", "", Kind::File, "/p/keep/a.txt", true},
      {"/p/keep/a.txt", "", Kind::File, "/P/KEEP/A.TXT", true},
      {"/p/keep/a.txt", "", Kind::File, "/q/keep/a.txt", false},
      {"", "/p/a.txt", Kind::File, "/p/a.txt", false},
      {"", "/p/a.txt", Kind::File, "/q/a.txt", true},
      {"/p/a/index.ts", "index.ts", Kind::File, "/p/a/index.ts", true},
      {"/p/a/index.ts", "index.ts", Kind::File, "/p/b/index.ts", false},
      {"*.ts", "/p/a/x.ts", Kind::File, "/p/a/x.ts", false},
      {"/p/, lib/", "", Kind::Dir, "/p", true},
      {"/p/, lib/", "", Kind::Dir, "/p/lib", true},
      {"/p/, lib/", "", Kind::Dir, "/p/src", false},
      {"", "/p/gen/", Kind::Dir, "/p/gen", false},
      {"", "/p/gen/", Kind::Dir, "/p/x/gen", true},
      {"/p/gen/", "gen/", Kind::Dir, "/p/gen", true},
      {"/p/gen/", "gen/", Kind::Dir, "/p/x/gen", false},

      // Names without a dot, ending with a dot, or with a leading dot only.
      {"Makefile", "", Kind::File, "/p/Makefile", true},
      {"makefile", "", Kind::File, "/p/MAKEFILE", true},
      {"Makefile", "", Kind::File, "/p/Makefile.am", false},
      {"", "*.", Kind::File, "/p/name.", false},
      {"", "*.", Kind::File, "/p/name", true},
      {"*.", "", Kind::File, "/p/name.", true},
      {"*.", "", Kind::File, "/p/name", false},
      {".gitignore", "", Kind::File, "/p/.gitignore", true},
      {".gitignore", "", Kind::File, "/p/x.GitIgnore", true},
      {"", "*.bashrc", Kind::File, "/p/.bashrc", false},
      {"", "*.bashrc", Kind::File, "/p/bashrc", true},

      // Only the text after the last dot is an extension.
      {"*.tar.gz", "", Kind::File, "/p/a.tar.gz", false},
      {"*.gz", "", Kind::File, "/p/a.tar.gz", true},
      {"", "*.tar.gz", Kind::File, "/p/a.tar.gz", true},

      // The last element ends at a slash or a backslash.
      {"b.txt", "", Kind::File, "/p/a\\b.txt", true},
      {"", "a/", Kind::Dir, "/p/x\\a", false},

      // Letter case beyond ASCII (simple mapping).
      {"*.\xC3\xA4\xC3\xB6", "", Kind::File, "/p/x.\xC3\x84\xC3\x96", true},
      {"", "\xCE\xB1\xCE\xB2\xCF\x82/", Kind::Dir, "/p/\xCE\x91\xCE\x92\xCE\xA3", false},

      // Entries too short to classify are skipped, the others still count.
      {",", "", Kind::File, "/p/a.txt", true},
      {",", "", Kind::Dir, "/p/x", true},
      {"*, a, *.txt,", "", Kind::File, "/p/a", false},
      {"*, a, *.txt,", "", Kind::File, "/p/b.txt", true},
      {"", " , ,x, *", Kind::File, "/p/x", true},
      {"", "/", Kind::Dir, "/p", true},
      {"", "\xC3\xA9", Kind::File, "/p/\xC3\xA9", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("include \"" + c.include + "\" exclude \"" + c.exclude + "\" " +
                 (c.kind == Kind::File ? "file " : "dir ") + c.path);
    const InclusionExclusion filter = NewInclusionExclusion(c.include, c.exclude, false);
    const bool got = c.kind == Kind::File ? filter.IncludeFile(c.path) : filter.IncludeDir(c.path);
    EXPECT_EQ(got, c.expected);
  }
}

}  // namespace
}  // namespace quillet::inclusionexclusion
