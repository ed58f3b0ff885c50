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

int main(int argc, char** argv) {
  const quillet::mpi::Job job(argc, argv);
  std::vector<std::string> args(argv, argv + argc);
  if (quillet::cli::MayHoldAKey(args)) quillet::platform::KeepOutOfDumps();
  quillet::cli::HideSecretArguments(argc, argv, args);
  quillet::platform::KeepRunningWhenOutputCloses();
  const int status = job.rank() == 0 ? quillet::mpi::RunAsRankZero(args, job.size())
                                     : quillet::mpi::ServeAsWorker(args);
  for (std::string& arg : args) quillet::Wipe(arg);
  return status;
}
