#pragma once

// Double-quoting of user text inside parser messages.

#include <string>
#include <string_view>

namespace quillet::cli {

// `text` in double quotes with backslash escapes for '"', '\\', the control
// characters (\a \b \f \n \r \t \v by name, others as \xNN), bytes that are
// not valid UTF-8 (\xNN) and invisible code points such as non-ASCII blanks,
// format characters and private-use characters (\uNNNN or \UNNNNNNNN).
// Hexadecimal digits are lower case.
std::string Quote(std::string_view text);

}  // namespace quillet::cli
