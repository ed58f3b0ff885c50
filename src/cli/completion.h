#pragma once

// Shell completion scripts written from the parser's own declarations, so
// that they name exactly the commands, options and values it accepts.

#include <string>

namespace quillet::cli {

// The shells a completion script is written for.
enum class Shell { Bash, Zsh };

// The whole completion script for `shell`: the command words, the options
// each command accepts (the global ones everywhere), the allowed values of
// every choice option (CRC names, hash names, sort orders, list formats)
// and file names for the options that name a file.
std::string CompletionScript(Shell shell);

}  // namespace quillet::cli
