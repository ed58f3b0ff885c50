/*
 * Answers `quillet --version`: spots the exact two-word command line and builds the line it
 * prints.
 */
#include "cli/version.h"

#include "quillet_version.h"

namespace quillet::cli {

bool IsVersionRequest(const std::vector<std::string>& argv) {
  return argv.size() == 2 && argv[1] == kVersionOption;
}

std::string VersionLine() {
  return std::string(QUILLET_PROGRAM_NAME) + " " + QUILLET_VERSION + "\n";
}

}  // namespace quillet::cli
