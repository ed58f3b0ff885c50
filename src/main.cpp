#include <cstring>
#include <string>
#include <vector>

#include "app/driver.h"
#include "cli/cli.h"
#include "diagnostics/output.h"

// Overwrites every --hashSecret value in the process's own argument strings,
// so that the process list (on Linux /proc/<pid>/cmdline) no longer shows it.
// The program itself works on its copy of the arguments. The value's length
// stays visible; other ways of seeing it (shell history, a look at the
// process list before this runs) remain: --hashSecretFile avoids them.
static void HideSecrets(int argc, char** argv, const std::vector<std::string>& args) {
  for (const quillet::cli::SecretSpan& span : quillet::cli::SecretArguments(args)) {
    if (span.index >= static_cast<std::size_t>(argc)) continue;
    char* value = argv[span.index] + span.offset;
    std::memset(value, '*', std::strlen(value));
  }
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  HideSecrets(argc, argv, args);
  quillet::diagnostics::StandardOutput out;
  quillet::app::StandardConsole console;
  return quillet::app::Run(args, out, console);
}
