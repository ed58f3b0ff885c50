#pragma once

// The run with its last lines of defence: memory that runs out, and a
// standard output that can no longer be written.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/driver.h"

namespace quillet::app {

// The exit status of a run that did all its work and wrote all its files
// but could not write standard output (a closed pipe, a full disk behind a
// redirection).
inline constexpr int kStdoutLostStatus = 4;

// Runs the program as Run does; when memory runs out (a manifest far too
// large for this machine, say) the run ends with the fatal stop and a
// message instead of an abort. When standard output could not be written,
// a note on standard error says so, and a run that would have ended with
// status 0 ends with kStdoutLostStatus (any other status stays). Returns
// the exit status. `spread` is handed to Run.
int RunGuarded(const std::vector<std::string>& argv, diagnostics::Output& out, Console& console,
               const Spread* spread = nullptr);

// Memory set aside while it lives: kept in a scope that memory running out
// unwinds, it leaves room for what the run writes to say that it stopped.
class MemoryReserve {
 public:
  // Sets aside `bytes`; throws std::bad_alloc when they cannot be had.
  explicit MemoryReserve(std::size_t bytes);

 private:
  std::unique_ptr<char[]> block_;
};

// What writing the JSON verdict of a stopped run needs, and more.
inline constexpr std::size_t kStopDocumentReserve = std::size_t{1} << 20;

// Writes the out-of-memory fatal stop to standard error through `console`,
// building nothing that needs much memory.
void WriteOutOfMemoryStop(Console& console);

}  // namespace quillet::app
