#pragma once

// What the user's console is, as far as the tool needs to know it.

#include <optional>

namespace quillet::platform {

// Standard error as an interactive terminal: none when it is not one (a
// file, a pipe, a null device), else the terminal's width in columns, 0 when
// the width cannot be told.
std::optional<int> StderrTerminalWidth();

}  // namespace quillet::platform
