#pragma once

// `quillet --version`: recognising the request and the line it prints.

#include <string>
#include <string_view>
#include <vector>

namespace quillet::cli {

// The one word that asks for the version, alone after the program's path.
inline constexpr std::string_view kVersionOption = "--version";

// True when the command line (invocation path first) is exactly the program
// and the one word "--version". Anywhere else, or with other words, the word
// is left to the parser like any other unknown option.
bool IsVersionRequest(const std::vector<std::string>& argv);

// "quillet <version>" and a line feed, the version being the one the build
// was configured with.
std::string VersionLine();

}  // namespace quillet::cli
