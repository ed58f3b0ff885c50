#pragma once

// The locks a sign or validate run takes on the files it will write, before
// it reads anything, so that runs writing the same files take turns.

#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "app/driver.h"
#include "base/error.h"
#include "cli/cli.h"
#include "platform/output_lock.h"

namespace quillet::app {

// How long a run waits for another run that writes the same files before
// it stops.
inline constexpr std::chrono::minutes kLockWaitBound{10};

// Every file the run `context` asks for will write: sign the manifest, the
// report and the --sums list; validate the diff file and the --json
// verdict (not the manifest or list it only reads).
std::vector<platform::LockedOutput> OutputsOf(const cli::Cli& cli, const cli::Context& context);

// Locks the run's outputs, waiting at most kLockWaitBound for each; while
// it waits, a note "<programName>: note: waiting for another quillet run
// that writes <name>…" on standard error, once. The error is the fatal
// stop's message.
Result<std::unique_ptr<platform::OutputLocks>> LockRunOutputs(const cli::Cli& cli,
                                                              const cli::Context& context,
                                                              Console& console,
                                                              std::string_view programName);

}  // namespace quillet::app
