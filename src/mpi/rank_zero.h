#pragma once

// Rank 0 of a job: the program's run as one process makes it (the same
// console lines, files and exit status), with the folders listed and the
// files signed by the other ranks.

#include <string>
#include <vector>

namespace quillet::mpi {

// Runs the program on `argv` (invocation path first) as rank 0 of a job of
// `ranks` ranks, then tells the other ranks the exit status, which it
// returns. Keys are taken only from files.
int RunAsRankZero(const std::vector<std::string>& argv, int ranks);

}  // namespace quillet::mpi
