#include <cstring>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/guard.h"
#include "base/wipe.h"
#include "cli/cli.h"
#include "diagnostics/output.h"
#include "platform/process_guard.h"
#include "platform/std_streams.h"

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

// Whether an argument may carry a key or name a key file, a secret key
// file or its password file (written in any form the parser accepts or
// refuses).
static bool MayHoldAKey(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg.rfind("--hashSecret", 0) == 0 || arg.rfind("--signingKey", 0) == 0) return true;
  }
  return false;
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // Before anything else: a process that holds a key leaves no core file and
  // cannot be looked into by other processes of the same user.
  if (MayHoldAKey(args)) quillet::platform::KeepOutOfDumps();
  HideSecrets(argc, argv, args);
  // A reader of standard output that goes away (`quillet … | head -1`) must
  // not cut the run's file work short: the run writes all its files and
  // then says that its lines were lost.
  quillet::platform::KeepRunningWhenOutputCloses();
  quillet::diagnostics::StandardOutput out;
  quillet::app::StandardConsole console;
  const int status = quillet::app::RunGuarded(args, out, console);
  for (std::string& arg : args) quillet::Wipe(arg);
  return status;
}
