#pragma once

// Rank 0's side of signing: the files of a tree handed to the other ranks
// in batches, in walk order, and their signatures given to the walk in that
// order as they come back.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "mpi/coordinator.h"
#include "treesign/feed_maker.h"
#include "treesign/walk_paths.h"

namespace quillet::mpi {

// Makes feeds that sign through the other ranks; none when there are no
// other ranks.
class SpreadFeeds final : public treesign::FeedMaker {
 public:
  // Sends through `coordinator`, which must outlive it.
  explicit SpreadFeeds(Coordinator& coordinator) : coordinator_(coordinator) {}

  // Gives every rank the walk's algorithm and waits until each has built it
  // and signs as `family` does (a rank that cannot, or signs otherwise, is
  // the run's failure, which the feed's first file then carries).
  std::unique_ptr<treesign::FileFeed> Make(const sigio::SignDir& top,
                                           const std::string& rootDirectory,
                                           const sigio::Algorithm& algorithm,
                                           family::Family& family, std::size_t count,
                                           const runenv::Environment& env,
                                           std::atomic<std::int64_t>* finished) override;

 private:
  Coordinator& coordinator_;
};

// The files below `top`, in walk order, signed by the other ranks: each
// rank has up to two batches at a time, and the batches are sized by the
// bytes per file seen so far (about 16 MiB each, at most 512 files, smaller
// towards the end of the tree), so that a rank busy with one large file
// holds up only its own batch while the others sign on, up to 65,536 files
// ahead of the walk.
class SpreadFeed final : public treesign::FileFeed {
 public:
  SpreadFeed(Coordinator& coordinator, const sigio::SignDir& top, const std::string& rootDirectory,
             std::size_t count, std::atomic<std::int64_t>* finished);
  // Waits for the batches still out, and drops them.
  ~SpreadFeed() override;
  SpreadFeed(const SpreadFeed&) = delete;
  SpreadFeed& operator=(const SpreadFeed&) = delete;

  // The next file's signing, with its lines; a fatal error naming the rank
  // once a rank failed or its reading hit the limits of its machine, and a
  // fatal error when `path` is not the next file of the walk.
  treesign::SignedFile Next(const std::string& path, diagnostics::Output& out) override;

 private:
  struct Batch {
    std::size_t first = 0;
    std::size_t count = 0;
    int rank = 0;
  };
  // One file's signing as a rank sent it.
  struct Result {
    SignedEntry entry;
    int rank = 0;
  };
  // A file handed out and not yet taken by the walk: its path, and its
  // signing once a rank sent it.
  struct Slot {
    std::string path;
    std::optional<Result> result;
  };

  // Hands out batches to ranks with room, as far as the window allows.
  void HandOut();
  // How many files the next batch holds.
  std::size_t BatchSize() const;
  // Takes one rank's batch of signatures.
  void Take(int rank, std::string_view bytes);

  Coordinator& coordinator_;
  treesign::WalkPaths paths_;
  std::size_t count_;
  std::atomic<std::int64_t>* finished_;
  std::size_t handed_ = 0;  // files handed out so far, in walk order
  std::size_t taken_ = 0;   // files the walk took
  std::deque<Slot> slots_;  // files taken_ … handed_-1
  std::unordered_map<std::uint64_t, Batch> batches_;
  std::vector<int> batchesAt_;  // batches out, per rank
  std::uint64_t nextId_ = 1;
  std::int64_t bytesDone_ = 0;
  std::int64_t filesDone_ = 0;
};

}  // namespace quillet::mpi
