#pragma once

// The rules that tie the checksum-list options to the rest of a command line.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cli/cli.h"

namespace quillet::cli {

// The message of the first rule broken, none when all hold. sign: --sums
// needs a hash (not a CRC) and no key, the GNU format carries only MD5,
// SHA1 and SHA-2 digests, --sumsFormat needs --sums. validate: --sums
// takes the place of --manifest, PATH, --ignoreFirst and the key options;
// --hash needs --sums. `given` tells whether a text or choice option was
// written, `pathGiven` whether the PATH argument was.
std::optional<std::string> CheckSumsOptions(const Cli& cli, Command command,
                                            const std::function<bool(std::string_view)>& given,
                                            bool pathGiven);

}  // namespace quillet::cli
