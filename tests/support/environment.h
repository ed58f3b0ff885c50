#pragma once

// A run environment for tests, with the settings a test names and defaults
// for the rest.

#include "base/flags.h"
#include "diagnostics/output.h"
#include "platform/fs.h"
#include "runenv/environment.h"

namespace quillet::testing {

// Lines to `out`, files read through `fs`, `jobs` files at once, no progress
// listener unless one is given.
inline runenv::Environment TestEnv(diagnostics::Output& out, Verbosity verbosity = Verbosity::Quiet,
                                   OnListError onListError = OnListError::Continue,
                                   const platform::FileSystem& fs = platform::RealFileSystem(),
                                   runenv::Jobs jobs = 1,
                                   runenv::WalkProgress* progress = nullptr) {
  return runenv::Environment{.verbosity = verbosity,
                             .onListError = onListError,
                             .jobs = jobs,
                             .out = out,
                             .fs = fs,
                             .progress = progress};
}

}  // namespace quillet::testing
