#pragma once

// "Did you mean" hints for mistyped option names and command words.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::cli {

// The number of single-byte insertions, deletions and substitutions that
// turn `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b);

// `message` followed by a hint naming the candidates that start with
// `written` or lie at most two edits from it, in the order given:
// ", did you mean \"x\"?" for one, ", did you mean one of \"x\", \"y\"?" for
// several, nothing for none.
std::string WithSuggestions(std::string message, std::string_view written,
                            const std::vector<std::string>& candidates);

}  // namespace quillet::cli
