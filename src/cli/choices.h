#pragma once

// The check that every choice option holds one of its allowed values.

#include <optional>
#include <string>

#include "cli/cli.h"

namespace quillet::cli {

// The message for the first choice option of `command` (in declaration
// order) whose value in `cli`, given or defaulted, is not exactly one of its
// allowed values; nothing when all are allowed.
std::optional<std::string> CheckChoices(Cli cli, Command command);

}  // namespace quillet::cli
