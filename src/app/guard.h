#pragma once

// The run with its last line of defence: memory that runs out.

#include <string>
#include <vector>

#include "app/driver.h"

namespace quillet::app {

// Runs the program as Run does; when memory runs out (a manifest far too
// large for this machine, say) the run ends with the fatal stop and a
// message instead of an abort. Returns the exit status.
int RunGuarded(const std::vector<std::string>& argv, diagnostics::Output& out, Console& console);

}  // namespace quillet::app
