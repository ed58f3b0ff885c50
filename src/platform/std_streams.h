#pragma once

// The process's standard output and standard error.

#include <string_view>

namespace quillet::platform {

// Writes bytes to standard output / standard error at once, unbuffered.
void WriteStdout(std::string_view bytes);
void WriteStderr(std::string_view bytes);

}  // namespace quillet::platform
