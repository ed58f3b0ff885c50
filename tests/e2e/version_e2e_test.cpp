// `quillet --version`, seen from outside: the version of the top
// CMakeLists.txt's project() line and nothing else, and the word left to the
// parser everywhere else.

#include <filesystem>
#include <regex>

#include "e2e/e2e_support.h"

namespace quillet::testing {
namespace {

using Args = std::vector<std::string>;

class VersionOption : public EndToEnd {};

// The VERSION of project(quillet ...) in the CMakeLists.txt beside README.md.
std::string ProjectVersion() {
  const std::string cmake =
      ReadFile((std::filesystem::path(QUILLET_README).parent_path() / "CMakeLists.txt").string());
  std::smatch match;
  if (!std::regex_search(cmake, match, std::regex("project\\(quillet VERSION ([0-9.]+)"))) {
    ADD_FAILURE() << "no project(quillet VERSION ...) line in the top CMakeLists.txt";
    return "";
  }
  return match[1];
}

TEST_F(VersionOption, PrintsOnlyTheProjectVersionAndExitsZero) {
  const std::string version = ProjectVersion();
  ASSERT_NE(version, "");
  const ProcessResult r = Quillet({"--version"});
  EXPECT_EQ(r.out, "quillet " + version + "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(Exists("manifest.txt"));
}

TEST_F(VersionOption, AnywhereElseTheWordIsAnUnknownFlagAsBefore) {
  for (const Args& args : std::vector<Args>{{"sign", "--version"},
                                            {"--version", "sign"},
                                            {"--verbose", "--version"},
                                            {"validate", "--version", "x"}}) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ProcessResult r = Quillet(args);
    EXPECT_EQ(r.out, Echo(args));
    EXPECT_EQ(r.err, "quillet: error: unknown flag --version\n");
    EXPECT_EQ(r.status, 1);
  }
}

}  // namespace
}  // namespace quillet::testing
