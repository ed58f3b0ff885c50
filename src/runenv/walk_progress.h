#pragma once

// How far a tree walk has come, for whoever shows it to the user.

#include <atomic>
#include <cstdint>

namespace quillet::runenv {

// Hears the progress of a tree walk. Called only on the walk's own thread
// and in walk order, whatever the number of jobs.
class WalkProgress {
 public:
  virtual ~WalkProgress() = default;
  // The walk is about to sign `files` files holding `bytes` bytes, as their
  // sizes were before signing (a size that could not be read counts 0).
  virtual void WalkStarts(std::int64_t files, std::int64_t bytes) = 0;
  // One more file is finished, signed or not; `bytes` were read from it.
  virtual void FileDone(std::int64_t bytes) = 0;
  // The walk is over, whatever its outcome.
  virtual void WalkEnds() = 0;
  // Where the files' readers add the bytes they read, as they read them and
  // from any thread (the walk's and the workers'), so that a long file shows
  // progress before it is done; none when the listener does not count them.
  virtual std::atomic<std::int64_t>* BytesReadCounter() { return nullptr; }
  // Where the signers count each file as its signing ends, from any thread
  // and in any order: with several jobs the walk takes results in walk
  // order, so one slow file holds FileDone back while the files after it
  // finish. None when the listener does not count them.
  virtual std::atomic<std::int64_t>* FilesFinishedCounter() { return nullptr; }
};

// Hears nothing: the listener of a walk that nobody follows.
class NoProgress final : public WalkProgress {
 public:
  void WalkStarts(std::int64_t, std::int64_t) override {}
  void FileDone(std::int64_t) override {}
  void WalkEnds() override {}
};

// Tells the listener that the walk is over, on every way out of it.
class WalkEndsOnExit {
 public:
  explicit WalkEndsOnExit(WalkProgress& progress) : progress_(progress) {}
  ~WalkEndsOnExit() { progress_.WalkEnds(); }
  WalkEndsOnExit(const WalkEndsOnExit&) = delete;
  WalkEndsOnExit& operator=(const WalkEndsOnExit&) = delete;

 private:
  WalkProgress& progress_;
};

}  // namespace quillet::runenv
