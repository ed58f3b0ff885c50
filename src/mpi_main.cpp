#include <cstring>
#include <string>
#include <vector>

#include "base/wipe.h"
#include "cli/cli.h"
#include "mpi/rank_zero.h"
#include "mpi/transport.h"
#include "mpi/worker.h"
#include "platform/process_guard.h"
#include "platform/std_streams.h"

// quillet-mpi: one run of the program spread over the ranks of an MPI job
// (mpirun -n N quillet-mpi sign|validate …). Rank 0 runs the program as one
// process would and prints; the other ranks list folders and sign files for
// it. Every rank ends with the run's exit status.

// Overwrites every --hashSecret value in the process's own arguments, for
// the moment until the run refuses it.
static void HideSecrets(int argc, char** argv, const std::vector<std::string>& args) {
  for (const quillet::cli::SecretSpan& span : quillet::cli::SecretArguments(args)) {
    if (span.index >= static_cast<std::size_t>(argc)) continue;
    char* value = argv[span.index] + span.offset;
    std::memset(value, '*', std::strlen(value));
  }
}

// Whether an argument may name a key file, or a secret key file or its
// password file.
static bool MayHoldAKey(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    if (arg.rfind("--hashSecret", 0) == 0 || arg.rfind("--signingKey", 0) == 0) return true;
  }
  return false;
}

int main(int argc, char** argv) {
  const quillet::mpi::Job job(argc, argv);
  std::vector<std::string> args(argv, argv + argc);
  if (MayHoldAKey(args)) quillet::platform::KeepOutOfDumps();
  HideSecrets(argc, argv, args);
  quillet::platform::KeepRunningWhenOutputCloses();
  const int status = job.rank() == 0 ? quillet::mpi::RunAsRankZero(args, job.size())
                                     : quillet::mpi::ServeAsWorker(args);
  for (std::string& arg : args) quillet::Wipe(arg);
  return status;
}
