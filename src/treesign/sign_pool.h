#pragma once

// Signing the files of a tree, for the walk that prints about them: either
// when the walk asks, or ahead of it on worker threads.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/output.h"
#include "family/family.h"
#include "platform/fs.h"
#include "runenv/environment.h"
#include "treesign/next_path.h"

namespace quillet::treesign {

// One file's signing: its result, how long the signing took (when
// measured) and the status the file had when it was opened (when it was).
struct SignedFile {
  family::FileSignature sig;
  std::chrono::nanoseconds elapsed{0};
  std::optional<platform::FileStatus> opened;
};

// How a feed opens the files it signs: as files a listing or a status read
// already showed to be regular (no status read before the open), or after
// reading their status first.
enum class Opening { KnownRegular, StatusFirst };

// Whether a feed measures how long each file's signing takes (only verbose
// lines show it).
enum class Timing { Measured, Skipped };

// Hands the walk the signing of each file in walk order.
class FileFeed {
 public:
  virtual ~FileFeed() = default;
  // The signing of the next file in walk order, whose complete path is
  // `path`. The lines that belong to it have been written to `out`, in the
  // order the signer wrote them, when this returns.
  virtual SignedFile Next(const std::string& path, diagnostics::Output& out) = 0;
};

// Signs each file when the walk asks for it, on the walk's thread, writing
// its lines straight to the walk's output.
class InlineFeed final : public FileFeed {
 public:
  explicit InlineFeed(family::Family& signer, Opening opening = Opening::StatusFirst,
                      Timing timing = Timing::Measured)
      : signer_(signer), opening_(opening), timing_(timing) {}
  SignedFile Next(const std::string& path, diagnostics::Output& out) override;

 private:
  family::Family& signer_;
  Opening opening_;
  Timing timing_;
};

// Signs `paths` (every file of a tree, in walk order) on up to `workers`
// threads, starting no file more than `window` places past the results the
// walk has collected, and keeps each file's lines until the walk takes its
// result. The walk collects finished results in runs. Each file whose
// signing ends, on any thread, adds one to `finished` (when not null) at
// once, before the walk takes it. A file no worker has started when the
// walk asks for it is signed on the walk's thread. Memory that runs out on a
// worker stops every worker and throws std::bad_alloc on the walk's thread
// at its next request. Every path must be a file a listing or a status read
// showed to be regular (Opening::KnownRegular). Destroying the pool abandons the files signed ahead
// (their reads stop early) and waits for the workers.
class SignPool final : public FileFeed {
 public:
  // Gives the next path of the list in order; none after the last. Called
  // under the pool's lock, one call at a time.
  using PathSource = std::function<std::optional<std::string>()>;

  // Signs the `count` files `next` gives, in that order.
  SignPool(family::Family& signer, PathSource next, std::size_t count, runenv::Jobs workers,
           std::size_t window, std::atomic<std::int64_t>* finished = nullptr,
           Timing timing = Timing::Measured);
  // Signs the files of `paths`, in that order.
  SignPool(family::Family& signer, std::vector<std::string> paths, runenv::Jobs workers,
           std::size_t window, std::atomic<std::int64_t>* finished = nullptr);

  // Gives the next path of a list that may grow while it is signed: none
  // yet means the workers wait for Wake. Called under the pool's lock, one
  // call at a time; the walk's own calls always find a path.
  using GrowingSource = std::function<NextPath()>;

  // Signs the files `next` gives, in that order, as they come.
  SignPool(family::Family& signer, GrowingSource next, runenv::Jobs workers, std::size_t window,
           std::atomic<std::int64_t>* finished, Timing timing);
  ~SignPool() override;
  SignPool(const SignPool&) = delete;
  SignPool& operator=(const SignPool&) = delete;

  // `path` must be the next path of the list.
  SignedFile Next(const std::string& path, diagnostics::Output& out) override;

  // How many worker threads run (fewer than asked when the system refused).
  std::size_t WorkerCount() const { return threads_.size(); }

  // The source may have more paths now; from any thread.
  void Wake();

 private:
  // Signs the files `next` gives, `count` of them when known.
  SignPool(family::Family& signer, GrowingSource next, std::size_t count, runenv::Jobs workers,
           std::size_t window, std::atomic<std::int64_t>* finished, Timing timing);

  struct Done {
    SignedFile file;
    std::vector<std::string> lines;
    std::string path;  // what was signed, to check against the walk's own path
  };

  // A worker's life: SignAhead, with memory that runs out handed to the walk.
  void Work();
  void SignAhead();
  // Signs `path`, counting it as finished.
  SignedFile SignCounted(const std::string& path, diagnostics::Output& lines);
  // Whether the waiting walk should wake up (called with mu_ held).
  bool WalkMayGo() const;

  family::Family& signer_;
  GrowingSource next_;
  const std::size_t window_;
  const std::size_t batch_;  // results the walk waits for at once, when it must wait
  std::atomic<std::int64_t>* const finished_;  // files whose signing ended; may be null
  const Timing timing_;

  std::mutex mu_;
  std::condition_variable roomOrStop_;  // workers wait for room in the window
  std::condition_variable resultIn_;    // the walk waits for its next result
  std::size_t count_;             // the files to sign, once known (else the most there can be)
  std::size_t started_ = 0;       // files handed to a signer so far
  std::uint64_t generation_ = 1;  // counts the wakes
  std::uint64_t dryAt_ = 0;       // the wake after which the source last had none yet
  std::size_t released_ = 0;      // results moved out of their slots by the walk
  bool stop_ = false;
  bool outOfMemory_ = false;  // a worker ran out of memory
  bool walkWaiting_ = false;
  std::vector<std::optional<Done>> slots_;  // result of file i at i % window_
  std::atomic<bool> abandon_{false};
  std::vector<std::thread> threads_;

  // The walk's own side, used without the lock.
  std::size_t nextForWalk_ = 0;  // index of the next file the walk asks for
  std::deque<Done> taken_;       // results released to the walk, not yet handed over
};

}  // namespace quillet::treesign
