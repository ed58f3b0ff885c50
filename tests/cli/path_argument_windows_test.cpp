/*
 * Checks ResolvePathArgument against Windows rules: a drive letter marks an absolute path, and "\"
 * and "/" both separate. "~" counts as home only before a separator and only when a home is known.
 * Relative paths are joined to the working directory and normalized. The test is skipped on other
 * platforms.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/path_argument.h"

namespace quillet::cli {
namespace {

// Windows path rules: drive letters, both separators, "~" with either one.
TEST(ResolvePathArgumentOnWindows, HomeDriveAndSeparators) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows path rules; tests/cli/parse_test.cpp covers the POSIX ones";
#else
  const PathEnvironment env{std::string("C:\\work\\dir"), std::string("C:\\Users\\u")};
  const PathEnvironment noHome{std::string("C:\\work\\dir"), std::nullopt};
  struct Case {
    std::string arg;
    PathEnvironment env;
    std::string path;
  };
  // "~x\\y" is not a home path, so it joins the working directory; "~/docs" comes back with "\"
  // separators.
  const std::vector<Case> cases = {
      {"~\\docs\\..\\a", env, "C:\\Users\\u\\a"},
      {"~/docs", env, "C:\\Users\\u\\docs"},
      {"~\\", env, "C:\\Users\\u"},
      {"~\\x", noHome, "~\\x"},
      {"~", env, "C:\\work\\dir\\~"},
      {"~x\\y", env, "C:\\work\\dir\\~x\\y"},
      {"D:\\tree", env, "D:\\tree"},
      {"sub\\.\\x\\..", env, "C:\\work\\dir\\sub"},
      {"-", env, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(ResolvePathArgument(c.arg, c.env), c.path);
  }
#endif
}

}  // namespace
}  // namespace quillet::cli
