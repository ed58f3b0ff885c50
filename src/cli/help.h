#pragma once

// The summary help shown for --help and -h.

#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.h"

namespace quillet::cli {

// The help lines, each ended by a line feed: the usage line, then for a
// command its help text wrapped at 80 columns, then the pointer to --help.
std::string HelpText(std::string_view programName, std::optional<Command> command);

// `paragraph` broken at blanks into lines of at most `width` characters (a
// word longer than `width` stands alone on its line); no final line feed.
std::string Wrap(std::string_view paragraph, std::size_t width);

}  // namespace quillet::cli
