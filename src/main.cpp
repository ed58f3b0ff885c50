#include <string>
#include <vector>

#include "app/driver.h"
#include "app/guard.h"
#include "base/wipe.h"
#include "cli/cli.h"
#include "diagnostics/output.h"
#include "platform/process_guard.h"
#include "platform/std_streams.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  // Before anything else: a process that holds a key leaves no core file and
  // cannot be looked into by other processes of the same user.
  if (quillet::cli::MayHoldAKey(args)) quillet::platform::KeepOutOfDumps();
  quillet::cli::HideSecretArguments(argc, argv, args);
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
