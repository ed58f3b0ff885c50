/*
 * Table-driven tests of the slash-separated path helpers Clean, Join, Base, Rel, Abs and IsAbs.
 * Each row is checked under a SCOPED_TRACE that spells out the call, so a failure names its input.
 */
#include "util/paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillet::paths {
namespace {

// A row for helpers taking one path and returning one string.
struct OneArg {
  std::string path;
  std::string expected;
};

// A row for helpers taking two strings.
struct TwoArgs {
  std::string first;
  std::string second;
  std::string expected;
};

// Clean merges repeated slashes, drops "." elements and trailing slashes, and cancels each ".."
// against the name before it. An unmatched ".." is kept in a relative path but dropped at the
// root, and "" becomes ".". For "abc/def/../../../ghi/jkl/../../../mno", abc and def cancel,
// leaving one "..". Then ghi and jkl cancel, the next ".." has nothing to cancel, and mno gives
// "../../mno".
TEST(PathsTest, Clean) {
  const std::vector<OneArg> cases = {
      {"", "."},
      {"abc", "abc"},
      {"abc/def", "abc/def"},
      {".", "."},
      {"..", ".."},
      {"../..", "../.."},
      {"../../abc", "../../abc"},
      {"/abc", "/abc"},
      {"/", "/"},
      {"abc/", "abc"},
      {"/abc/", "/abc"},
      {"abc//def//ghi", "abc/def/ghi"},
      {"//abc", "/abc"},
      {"///abc//", "/abc"},
      {"abc/./def", "abc/def"},
      {"/./abc/def", "/abc/def"},
      {"abc/.", "abc"},
      {"./", "."},
      {"abc/def/ghi/../jkl", "abc/def/jkl"},
      {"abc/def/../ghi/../jkl", "abc/jkl"},
      {"abc/def/..", "abc"},
      {"abc/def/../..", "."},
      {"/abc/def/../..", "/"},
      {"abc/def/../../..", ".."},
      {"/abc/def/../../..", "/"},
      {"abc/def/../../../ghi/jkl/../../../mno", "../../mno"},
      {"/../abc", "/abc"},
      {"abc/./../def", "def"},
      {"abc//./../def", "def"},
      {"abc/../../././../def", "../../def"},
      {"a\\b/c", "a\\b/c"},  // a backslash is an ordinary character here
  };
  for (const OneArg& c : cases) {
    SCOPED_TRACE("Clean(\"" + c.path + "\")");
    EXPECT_EQ(Clean(c.path), c.expected);
  }
}

// Empty parts are ignored and the result is cleaned, so "a/b" plus "../c" gives "a/c". Both parts
// empty gives "" rather than ".".
TEST(PathsTest, Join) {
  const std::vector<TwoArgs> cases = {
      {"a", "b", "a/b"},
      {"a", "", "a"},
      {"", "b", "b"},
      {"", "", ""},
      {"/", "a", "/a"},
      {"/", "", "/"},
      {"a/", "b", "a/b"},
      {"a/", "", "a"},
      {"a", "/b", "a/b"},
      {"a/b", "../c", "a/c"},
      {"/", "..", "/"},
      {"/x/", "./y/", "/x/y"},
  };
  for (const TwoArgs& c : cases) {
    SCOPED_TRACE("Join(\"" + c.first + "\", \"" + c.second + "\")");
    EXPECT_EQ(Join(c.first, c.second), c.expected);
  }
}

// Trailing slashes are removed before the last element is taken. An empty path gives ".", and a
// path of only slashes gives "/".
TEST(PathsTest, Base) {
  const std::vector<OneArg> cases = {
      {"", "."},         {".", "."},          {"/.", "."},          {"/", "/"},
      {"////", "/"},     {"x/", "x"},         {"abc", "abc"},       {"abc/def", "def"},
      {"a/b/.ext", ".ext"}, {"a/b/c.ext", "c.ext"}, {"/a/b//", "b"}, {"a\\b", "a\\b"},
  };
  for (const OneArg& c : cases) {
    SCOPED_TRACE("Base(\"" + c.path + "\")");
    EXPECT_EQ(Base(c.path), c.expected);
  }
}

// Both paths are cleaned and compared element by element, so "ab/cd" to "ab/cde" climbs out of
// "cd" instead of matching a prefix. It fails when one path is absolute and the other is not, or
// when the base starts with more ".." elements than the target.
TEST(PathsTest, Rel) {
  struct Case {
    std::string base;
    std::string target;
    std::optional<std::string> expected;  // absent: no relative path exists
  };
  const std::vector<Case> cases = {
      {"a/b", "a/b", "."},
      {"a/b/.", "a/b", "."},
      {"a/b", "a/b/.", "."},
      {"./a/b", "a/b", "."},
      {"a/b", "./a/b", "."},
      {"ab/cd", "ab/cde", "../cde"},
      {"ab/cd", "ab/c", "../c"},
      {"a/b", "a/b/c/d", "c/d"},
      {"a/b", "a/b/c/d/", "c/d"},
      {"a/b", "a/b/../c", "../c"},
      {"a/b/../c", "a/b", "../b"},
      {"a/b/c", "a/c/d", "../../c/d"},
      {"a/b", "c/d", "../../c/d"},
      {"/a/b", "/a/b/c/d", "c/d"},
      {"/a/b", "/a/b", "."},
      {"/", "/a/b", "a/b"},
      {"/a", "/", ".."},
      {"/a/b", "/c", "../../c"},
      {".", "a/b", "a/b"},
      {".", "..", ".."},
      {"..", "..", "."},
      {"../a", "../b", "../b"},
      {"a", "../../..", "../../../.."},
      {"/a", "b", std::nullopt},
      {"a", "/b", std::nullopt},
      {"..", ".", std::nullopt},
      {"../..", "..", std::nullopt},
      {"../..", "a", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Rel(\"" + c.base + "\", \"" + c.target + "\")");
    const Result<std::string> got = Rel(c.base, c.target);
    if (c.expected) {
      ASSERT_TRUE(got.ok()) << got.error().message;
      EXPECT_EQ(got.value(), *c.expected);
    } else {
      EXPECT_FALSE(got.ok()) << got.value();
    }
  }
}

// Abs joins a relative path onto the given directory and cleans the result. An absolute input
// ignores the directory, and an empty one yields the directory itself. IsAbs only checks for a
// leading slash.
TEST(PathsTest, AbsAndIsAbs) {
  EXPECT_EQ(Abs("a", "/cur"), "/cur/a");
  EXPECT_EQ(Abs("../a/./b", "/cur/dir"), "/cur/a/b");
  EXPECT_EQ(Abs("/x/../y/", "/cur"), "/y");
  EXPECT_EQ(Abs("", "/cur"), "/cur");
  EXPECT_EQ(Abs("..", "/"), "/");
  EXPECT_TRUE(IsAbs("/a"));
  EXPECT_TRUE(IsAbs("/"));
  EXPECT_FALSE(IsAbs("a/b"));
  EXPECT_FALSE(IsAbs(""));
  EXPECT_FALSE(IsAbs("./a"));
}

}  // namespace
}  // namespace quillet::paths
