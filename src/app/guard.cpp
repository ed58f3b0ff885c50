#include "app/guard.h"

#include <new>

#include "platform/clock.h"
#include "util/timefmt.h"

namespace quillet::app {

int RunGuarded(const std::vector<std::string>& argv, diagnostics::Output& out, Console& console) {
  try {
    return Run(argv, out, console);
  } catch (const std::bad_alloc&) {
    // The fatal log's form: nothing that needs much memory is built here.
    std::string line = timefmt::LogStamp(platform::ToLocal(platform::Now().seconds));
    line += " Out of memory: the run needs more memory than this machine gives it (a manifest "
            "or a tree too large?); nothing more was written.\n";
    console.Err(line);
    return 1;
  }
}

}  // namespace quillet::app
