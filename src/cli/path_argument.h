#pragma once

// How a positional path argument becomes the path the flows see.

#include <string>
#include <string_view>

#include "cli/cli.h"

namespace quillet::cli {

// "-" and absolute paths unchanged; "~/rest" (on Windows also "~" backslash
// "rest") joined to the home directory (unchanged without one); anything else made absolute against the current
// directory and cleaned (unchanged without one).
std::string ResolvePathArgument(std::string_view path, const PathEnvironment& env);

}  // namespace quillet::cli
