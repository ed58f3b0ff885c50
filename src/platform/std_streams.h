#pragma once

// The process's standard output and standard error.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace quillet::platform {

// Writes console text to standard output / standard error at once,
// unbuffered. Console text meant for standard output goes to standard error
// once MoveConsoleToStderr was called. Once a write to standard output has
// failed, nothing more is written to it, so that what did arrive is a clean
// beginning of the run's lines.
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
// From now on a standard stream that cannot be written any more (a pipe
// whose reader has gone) makes the write fail instead of ending the process
// (on POSIX systems SIGPIPE is ignored), so that a run finishes its files.
void KeepRunningWhenOutputCloses();

// Why writing standard output failed the first time it did (a closed pipe,
// a full disk behind a redirection), as the system tells it; nothing while
// every write went through.
std::optional<std::string> StdoutFailure();

}  // namespace quillet::platform
