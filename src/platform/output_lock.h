#pragma once

// Advisory locks on the files a run will write, so that runs that write the
// same files take turns and the set of files is always one run's. A lock
// lives in its own file beside the output, "<output>.quillet-lock"; the run
// that holds it removes it when it lets go.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace quillet::platform {

// What follows an output's name to make its lock file's name.
inline constexpr std::string_view kLockSuffix = ".quillet-lock";

// An output to lock.
struct LockedOutput {
  std::string path;   // absolute: outputs are locked in the byte order of these
  std::string shown;  // the name as the user gave it, for the messages
};

// The locks a run holds. Destroying it removes the lock files and lets the
// next run go; a signal that ends the process removes them too.
class OutputLocks {
 public:
  virtual ~OutputLocks() = default;
};

// Locks every output of `outputs` exclusively, in the byte order of their
// paths, so that two runs never wait for each other. Not locked: "-"
// (standard output), a path where a device, FIFO or socket stands (such as
// /dev/null), and a path whose lock file cannot be made or locked (a folder
// that cannot be written: the output's own writing then says why). A lock
// that another process holds is waited for: `waiting` is called once, with
// the output's shown name, when the wait starts. A lock still held after
// `bound` is an error naming it, with every lock taken so far let go.
Result<std::unique_ptr<OutputLocks>> LockOutputs(
    std::vector<LockedOutput> outputs, std::chrono::milliseconds bound,
    const std::function<void(const std::string& shown)>& waiting);

}  // namespace quillet::platform
