// Lexical path rules on Windows: volume names (drives and shares), both
// separators read, '\' written, names compared without regard to case.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "util/paths.h"

namespace quillet::paths {
namespace {

// One input for a one-argument function (Clean, Base) and the exact string it must return.
struct OneArg {
  std::string path;
  std::string expected;
};

// Two inputs and the exact result, used for Join and for Abs, where `second` is the current
// directory the first path resolves against.
struct TwoArgs {
  std::string first;
  std::string second;
  std::string expected;
};

// The volume is kept as written, and ".." is dropped at a root but kept on a drive-relative path.
// For example, "c:abc\\..\\..\\.\\.\\..\\def" loses "abc" to the first "..". The next ".." has
// nothing to climb and stays, the dots vanish, and the last ".." stays too, giving
// "c:..\\..\\def". When "a/.." cancels out in front of "c:", a leading "." is kept so the result
// does not read as a drive.
TEST(WindowsPathsTest, CleanKeepsTheVolumeAndWritesBackslashes) {
  const std::vector<OneArg> cases = {
      {"", "."},
      {"abc/def/../ghi", "abc\\ghi"},
      {"a\\b/c", "a\\b\\c"},
      {"..\\..\\x", "..\\..\\x"},
      {"/", "\\"},
      {"\\", "\\"},
      {"///abc//", "\\abc"},  // three separators name no share
      {"\\..\\abc", "\\abc"},
      // Drives: the volume stays as written, ".." never climbs above a root.
      {"c:", "c:."},
      {"C:\\", "C:\\"},
      {"C:/a/b/..", "C:\\a"},
      {"c:\\abc\\def\\..\\..", "c:\\"},
      {"c:\\..\\abc", "c:\\abc"},
      {"c:..\\abc", "c:..\\abc"},
      {"c:abc\\..\\..\\.\\.\\..\\def", "c:..\\..\\def"},
      // Shares: "\\host\share" is the volume, in either separator.
      {"\\\\host\\share", "\\\\host\\share"},
      {"\\\\host\\share\\", "\\\\host\\share\\"},
      {"//host/share/foo/../baz", "\\\\host\\share\\baz"},
      {"\\\\host\\share\\foo\\..\\..\\..\\bar", "\\\\host\\share\\bar"},
      {"\\\\i\\..\\c$", "\\\\i\\..\\c$"},  // ".." is the share's name here
      // Device paths.
      {"\\\\.\\C:\\a\\..\\..\\bar", "\\\\.\\C:\\bar"},
      {"\\\\?\\C:\\\\a\\.\\b", "\\\\?\\C:\\a\\b"},
      {"\\\\?\\UNC\\host\\share\\a\\..", "\\\\?\\UNC\\host\\share\\"},
      // A colon in the first element must not turn into a drive.
      {"a/../c:", ".\\c:"},
      {"a/../c:/x", ".\\c:\\x"},
      {"a/../../c:", "..\\c:"},
      {"foo:bar", "foo:bar"},
  };
  // SCOPED_TRACE puts the input into every failure message, so a broken case names itself.
  for (const OneArg& c : cases) {
    SCOPED_TRACE("Clean(\"" + c.path + "\")");
    EXPECT_EQ(Clean(c.path), c.expected);
  }
}

// A bare drive joined to a relative path stays drive-relative ("C:" + "a" is "C:a", not "C:\\a").
// A lone separator joined to a path starting with one separator gives a single leading backslash,
// not the two that would name a share.
TEST(WindowsPathsTest, JoinNeverMakesAShareOutOfTwoPathsThatAreNot) {
  const std::vector<TwoArgs> cases = {
      {"directory", "file", "directory\\file"},
      {"a/b", "c/d", "a\\b\\c\\d"},
      {"", "", ""},
      {"", "a/b", "a\\b"},
      {"a", "", "a"},
      {"C:\\Windows\\", "System32", "C:\\Windows\\System32"},
      {"C:\\Windows\\", "", "C:\\Windows"},
      {"C:\\", "Windows", "C:\\Windows"},
      {"C:\\x", "..\\..\\y", "C:\\y"},
      // A bare drive keeps the rest relative to that drive.
      {"C:", "a", "C:a"},
      {"C:", "a\\b", "C:a\\b"},
      {"C:", "\\a", "C:\\a"},
      {"//host/share", "foo", "\\\\host\\share\\foo"},
      {"\\\\host\\share", "foo\\bar", "\\\\host\\share\\foo\\bar"},
      {"\\", "\\host\\share", "\\host\\share"},
      {"/", "//host", "\\host"},
      {"a\\", "\\b", "a\\b"},
  };
  // Each case carries both inputs in its trace.
  for (const TwoArgs& c : cases) {
    SCOPED_TRACE("Join(\"" + c.first + "\", \"" + c.second + "\")");
    EXPECT_EQ(Join(c.first, c.second), c.expected);
  }
}

// The last element is returned with no volume and no trailing separators. An empty path gives ".".
// A path with nothing but a volume or separators, such as "c:", "c:\\", "////" or
// "\\\\host\\share\\", gives "\\".
TEST(WindowsPathsTest, BaseIgnoresTheVolume) {
  const std::vector<OneArg> cases = {
      {"", "."},
      {".", "."},
      {"/.", "."},
      {"/", "\\"},
      {"////", "\\"},
      {"x/", "x"},
      {"abc/def", "def"},
      {"a\\b\\c.x", "c.x"},
      {"a/b/.x", ".x"},
      {"c:\\", "\\"},
      {"c:", "\\"},
      {"c:.", "."},
      {"c:a\\b", "b"},
      {"c:\\a\\b\\", "b"},
      {"\\\\host\\share\\", "\\"},
      {"\\\\host\\share\\a\\b", "b"},
  };
  // Each case is traced by its input.
  for (const OneArg& c : cases) {
    SCOPED_TRACE("Base(\"" + c.path + "\")");
    EXPECT_EQ(Base(c.path), c.expected);
  }
}

// An absent expectation means Rel must fail with exactly the message checked below. Failure is
// expected across different drives or shares, between rooted and unrooted paths, and where the
// base climbs with ".." above what the target can follow. Volume and element names match
// regardless of case: "C:\\Projects" against "c:\\projects\\src" gives "src".
TEST(WindowsPathsTest, RelFailsAcrossVolumesAndIgnoresCase) {
  struct Case {
    std::string base;
    std::string target;
    std::optional<std::string> expected;  // absent: no relative path exists
  };
  const std::vector<Case> cases = {
      {"a/b", "a/b", "."},
      {"a/b/.", "a\\b", "."},
      {"a/b", "a/b/c/d", "c\\d"},
      {"a/b/c", "a/c/d", "..\\..\\c\\d"},
      {".", "..", ".."},
      {"a", "../../..", "..\\..\\..\\.."},
      {"C:a\\b\\c", "C:a/b/d", "..\\d"},
      {"C:\\Projects", "c:\\projects\\src", "src"},
      {"C:\\Projects\\a\\..", "c:\\PROJECTS", "."},
      {"C:\\", "C:\\x\\y", "x\\y"},
      {"C:\\x\\y", "C:\\", "..\\.."},
      {"\\\\host\\share", "\\\\host\\share\\file.txt", "file.txt"},
      {"//HOST/share/a", "\\\\host\\share\\b", "..\\b"},
      {"C:\\", "D:\\", std::nullopt},
      {"C:\\a", "D:\\a", std::nullopt},
      {"C:", "D:", std::nullopt},
      {"\\\\host\\share\\a", "\\\\other\\share\\a", std::nullopt},
      {"\\a", "C:\\a", std::nullopt},
      {"C:\\a", "a", std::nullopt},
      {"C:a", "C:\\a", std::nullopt},
      {"..", ".", std::nullopt},
      {"../..", "a", std::nullopt},
  };
  // ASSERT stops a case before value() or error() is read on the wrong branch. The message after
  // << is evaluated only when the assertion fails, so error() is read only on a failed result and
  // value() only on a successful one.
  for (const Case& c : cases) {
    SCOPED_TRACE("Rel(\"" + c.base + "\", \"" + c.target + "\")");
    const Result<std::string> got = Rel(c.base, c.target);
    if (c.expected) {
      ASSERT_TRUE(got.ok()) << got.error().message;
      EXPECT_EQ(got.value(), *c.expected);
    } else {
      ASSERT_FALSE(got.ok()) << got.value();
      EXPECT_EQ(got.error().message,
                "Rel: can't make " + c.target + " relative to " + c.base);
    }
  }
}

// A path is absolute only with a volume followed by a root. A share counts even without a trailing
// separator. "\\a" has a root but no volume, and "C:" and "c:a" have a volume but no root. "///a"
// names no share, since three separators do not start one.
TEST(WindowsPathsTest, IsAbsNeedsAVolumeAndASeparator) {
  for (const char* path : {"C:\\", "c:\\a", "C:/a", "\\\\host\\share", "\\\\host\\share\\a",
                           "//host/share/a", "\\\\?\\C:\\x", "\\\\.\\pipe\\x"}) {
    EXPECT_TRUE(IsAbs(path)) << path;
  }
  for (const char* path : {"", ".", "a\\b", "\\", "\\a", "/a", "C:", "c:a", "///a"}) {
    EXPECT_FALSE(IsAbs(path)) << path;
  }
}

// The second argument acts as the current directory. "\\x" takes that directory's volume, giving
// "C:\\x" or "\\\\h\\s\\x". "c:x" names the same drive (letters compared regardless of case), so
// it resolves below the directory. "D:x" names another drive, so it resolves from D's root.
TEST(WindowsPathsTest, AbsResolvesAgainstTheCurrentDirectoryAndItsDrive) {
  const std::vector<TwoArgs> onDrive = {
      {"a", "C:\\work\\dir", "C:\\work\\dir\\a"},
      {"", "C:\\work\\dir", "C:\\work\\dir"},
      {"..\\x", "C:\\work\\dir", "C:\\work\\x"},
      {"\\x", "C:\\work\\dir", "C:\\x"},         // rooted on the current drive
      {"/x/./y", "C:\\work\\dir", "C:\\x\\y"},
      {"c:x", "C:\\work\\dir", "C:\\work\\dir\\x"},  // relative on the current drive
      {"D:x", "C:\\work\\dir", "D:\\x"},             // another drive: its root
      {"D:\\x\\..\\y", "C:\\work\\dir", "D:\\y"},
      {"\\\\h\\s\\..\\f", "C:\\work\\dir", "\\\\h\\s\\f"},
      {"a", "\\\\h\\s\\d", "\\\\h\\s\\d\\a"},
      {"\\x", "\\\\h\\s\\d", "\\\\h\\s\\x"},
  };
  // Each case traces both the path and the directory.
  for (const TwoArgs& c : onDrive) {
    SCOPED_TRACE("Abs(\"" + c.first + "\", \"" + c.second + "\")");
    EXPECT_EQ(Abs(c.first, c.second), c.expected);
  }
}

}  // namespace
}  // namespace quillet::paths

#endif  // _WIN32
