#pragma once

// Keeping --hashSecret values out of what the parser says.

#include <string>
#include <string_view>
#include <vector>

namespace quillet::cli {

// What stands for a secret wherever one would otherwise be shown.
inline constexpr std::string_view kSecretMask = "********";

// `message` with every --hashSecret value of `args` (the arguments after the
// invocation path) replaced by the mask: wherever the message quotes it, and
// wherever it stands as a whole word (between the message's ends, blanks,
// quotes, commas, "=" and square brackets). A message or the echo line can
// then show another option's value without showing a secret that happens to
// be the same text.
std::string MaskSecrets(std::string message, const std::vector<std::string>& args);

}  // namespace quillet::cli
