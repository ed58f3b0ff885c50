/*
 * Runs the program as rank 0. With workers, it installs the coordinator behind both the signing
 * feed maker and the file system wrapper, then ends the job for every worker.
 */
#include "mpi/rank_zero.h"

#include <memory>

#include "app/guard.h"
#include "mpi/coordinator.h"
#include "mpi/spread_feed.h"
#include "mpi/spread_folders.h"

namespace quillet::mpi {

int RunAsRankZero(const std::vector<std::string>& argv, int ranks) {
  diagnostics::StandardOutput out;
  app::StandardConsole console;
  app::Spread spread;
  spread.keysFromFilesOnly = true;
  // With no other ranks, nothing is coordinated and no End is sent.
  if (ranks <= 1) return app::RunGuarded(argv, out, console, &spread);

  Coordinator coordinator(ranks);
  SpreadFeeds feeds(coordinator);
  treesign::UseFeedMaker(&feeds);
  spread.fileSystem = [&coordinator](std::unique_ptr<platform::FileSystem> base) {
    return std::make_unique<SpreadFolders>(std::move(base), coordinator);
  };
  const int status = app::RunGuarded(argv, out, console, &spread);
  // The feed maker points at the local feeds, so it is cleared before End drains the remaining
  // answers and before feeds goes out of scope.
  treesign::UseFeedMaker(nullptr);
  coordinator.End(status);
  return status;
}

}  // namespace quillet::mpi
