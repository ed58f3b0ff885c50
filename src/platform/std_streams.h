#pragma once

// The process's standard output and standard error.

#include <optional>
#include <string>
#include <string_view>

namespace quillet::platform {

// Writes bytes to standard output / standard error at once, unbuffered.
// Once a write to standard output has failed, nothing more is written to
// it, so that what did arrive is a clean beginning of the run's lines.
void WriteStdout(std::string_view bytes);
void WriteStderr(std::string_view bytes);

// From now on a standard stream that cannot be written any more (a pipe
// whose reader has gone) makes the write fail instead of ending the process
// (on POSIX systems SIGPIPE is ignored), so that a run finishes its files.
void KeepRunningWhenOutputCloses();

// Why writing standard output failed the first time it did (a closed pipe,
// a full disk behind a redirection), as the system tells it; nothing while
// every write went through.
std::optional<std::string> StdoutFailure();

}  // namespace quillet::platform
