/*
 * Wraps a run so that std::bad_alloc becomes a short fatal-log line and exit status 1. After the
 * run, a failed standard output is reported on standard error, and a status of 0 becomes
 * kStdoutLostStatus.
 */
#include "app/guard.h"

#include <cstring>
#include <new>
#include <optional>

#include "cli/cli.h"
#include "platform/clock.h"
#include "util/timefmt.h"

namespace quillet::app {

MemoryReserve::MemoryReserve(std::size_t bytes) : block_(new char[bytes]) {
  // Touched, so that the pages are the run's own and not only promised.
  std::memset(block_.get(), 0, bytes);
}

void WriteOutOfMemoryStop(Console& console) {
  // The fatal log's form: nothing that needs much memory is built here.
  std::string line = timefmt::LogStamp(platform::ToLocal(platform::Now().seconds));
  line +=
      " Out of memory: the run needs more memory than this machine gives it (a manifest "
      "or a tree too large?); nothing more was written.\n";
  console.Err(line);
}

namespace {

int RunOrStop(const std::vector<std::string>& argv, diagnostics::Output& out, Console& console,
              const Spread* spread) {
  try {
    return Run(argv, out, console, spread);
  } catch (const std::bad_alloc&) {
    WriteOutOfMemoryStop(console);
    return 1;
  }
}

}  // namespace

int RunGuarded(const std::vector<std::string>& argv, diagnostics::Output& out, Console& console,
               const Spread* spread) {
  const int status = RunOrStop(argv, out, console, spread);
  // Asked after the run, the out-of-memory path included, so the note follows whatever the run
  // already wrote.
  const std::optional<std::string> lost = console.OutFailure();
  if (!lost) return status;
  console.Err(cli::ProgramName(argv.empty() ? "quillet" : argv.front()) +
              ": note: standard output could not be written (" + *lost +
              "); the lines from then on are lost\n");
  // A nonzero status is kept: 1 from the out-of-memory stop stays 1, and only 0 becomes 4.
  return status == 0 ? kStdoutLostStatus : status;
}

}  // namespace quillet::app
