#pragma once

// The process's standard output and standard error.

#include <string>
#include <string_view>

#include "base/error.h"

namespace quillet::platform {

// Writes console text to standard output / standard error at once,
// unbuffered. Console text meant for standard output goes to standard error
// once MoveConsoleToStderr was called.
void WriteStdout(std::string_view bytes);
void WriteStderr(std::string_view bytes);

// From now on, WriteStdout writes to standard error: standard output then
// carries one document only (a checksum list, a JSON verdict).
void MoveConsoleToStderr();

// Writes a document's bytes to standard output / standard error itself;
// false when they could not all be written.
bool WriteStdoutDocument(std::string_view bytes);
bool WriteStderrDocument(std::string_view bytes);

// Everything standard input holds, to its end.
Result<std::string> ReadStandardInput();

}  // namespace quillet::platform
