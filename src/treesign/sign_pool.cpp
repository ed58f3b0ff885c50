#include "treesign/sign_pool.h"

#include <algorithm>
#include <cassert>
#include <deque>
#include <new>
#include <system_error>
#include <utility>

#include "family/file_stream.h"

namespace quillet::treesign {
namespace {

SignedFile Timed(family::Family& signer, const std::string& path, diagnostics::Output& lines,
                 Opening opening, Timing timing) {
  SignedFile done;
  std::optional<family::KnownFileScope> known;
  if (opening == Opening::KnownRegular) known.emplace();
  if (timing == Timing::Skipped) {
    done.sig = signer.SignFile(path, lines);
  } else {
    const auto start = std::chrono::steady_clock::now();
    done.sig = signer.SignFile(path, lines);
    done.elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - start);
  }
  if (known) done.opened = known->Opened();
  return done;
}

}  // namespace

SignedFile InlineFeed::Next(const std::string& path, diagnostics::Output& out) {
  return Timed(signer_, path, out, opening_, timing_);
}

namespace {

// The paths of a list, one at a time.
SignPool::PathSource FromList(std::vector<std::string> paths) {
  return [list = std::move(paths), at = std::size_t{0}]() mutable -> std::optional<std::string> {
    if (at == list.size()) return std::nullopt;
    return std::move(list[at++]);
  };
}

}  // namespace

SignPool::SignPool(family::Family& signer, std::vector<std::string> paths, runenv::Jobs workers,
                   std::size_t window, std::atomic<std::int64_t>* finished)
    : SignPool(signer, FromList(paths), paths.size(), workers, window, finished) {}

namespace {

// A list whose length is known, as a source that never waits.
SignPool::GrowingSource Known(SignPool::PathSource next) {
  return [next = std::move(next)]() -> NextPath {
    std::optional<std::string> path = next();
    if (!path) return {};
    return {NextPath::State::Path, std::move(*path)};
  };
}

constexpr std::size_t kUnknownCount = static_cast<std::size_t>(-1);

}  // namespace

SignPool::SignPool(family::Family& signer, PathSource next, std::size_t count, runenv::Jobs workers,
                   std::size_t window, std::atomic<std::int64_t>* finished, Timing timing)
    : SignPool(signer, Known(std::move(next)), count, workers, window, finished, timing) {}

SignPool::SignPool(family::Family& signer, GrowingSource next, runenv::Jobs workers,
                   std::size_t window, std::atomic<std::int64_t>* finished, Timing timing)
    : SignPool(signer, std::move(next), kUnknownCount, workers, window, finished, timing) {}

SignPool::SignPool(family::Family& signer, GrowingSource next, std::size_t count,
                   runenv::Jobs workers, std::size_t window, std::atomic<std::int64_t>* finished,
                   Timing timing)
    : signer_(signer),
      next_(std::move(next)),
      window_(std::max<std::size_t>(window, 1)),
      batch_(std::max<std::size_t>(window_ / 2, 1)),
      finished_(finished),
      timing_(timing),
      count_(count),
      slots_(window_) {
  const std::size_t threadCount = std::min<std::size_t>(workers, count_);
  threads_.reserve(threadCount);
  for (std::size_t i = 0; i < threadCount; ++i) {
    try {
      // The workers count the bytes they read where the walk's thread does.
      threads_.emplace_back([this, counter = family::ReadCountScope::Current()] {
        const family::ReadCountScope counting(counter);
        Work();
      });
    } catch (const std::system_error&) {
      break;  // work with the threads there are; the walk signs the rest itself
    } catch (const std::bad_alloc&) {
      break;  // the same: no memory for one more thread
    }
  }
}

SignPool::~SignPool() {
  abandon_.store(true, std::memory_order_relaxed);
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  roomOrStop_.notify_all();
  for (std::thread& t : threads_) t.join();
}

SignedFile SignPool::Next(const std::string& path, diagnostics::Output& out) {
  const std::size_t i = nextForWalk_++;
  assert(i < count_);
  if (taken_.empty()) {
    std::unique_lock lock(mu_);
    if (outOfMemory_) throw std::bad_alloc();
    // Everything before `i` has been handed over, so released_ == i.
    if (started_ == i) {
      // No worker has got to it yet: sign it here rather than wait. Its slot
      // stays unused, so the window may move on at once.
      ++started_;
      ++released_;
      const NextPath listed = next_();
      assert(listed.state == NextPath::State::Path && listed.path == path);
      static_cast<void>(listed);
      lock.unlock();
      roomOrStop_.notify_all();
      return SignCounted(path, out);
    }
    if (!slots_[i % window_]) {
      walkWaiting_ = true;
      resultIn_.wait(lock, [&] { return outOfMemory_ || WalkMayGo(); });
      walkWaiting_ = false;
      if (outOfMemory_) throw std::bad_alloc();
    }
    // Take every result ready in order at once: fewer trips through the lock.
    while (released_ < started_ && slots_[released_ % window_]) {
      std::optional<Done>& slot = slots_[released_ % window_];
      taken_.push_back(std::move(*slot));
      slot.reset();
      ++released_;
    }
    lock.unlock();
    roomOrStop_.notify_all();
  }
  Done done = std::move(taken_.front());
  taken_.pop_front();
  assert(done.path == path);
  for (const std::string& line : done.lines) out.Write({line});
  return std::move(done.file);
}

SignedFile SignPool::SignCounted(const std::string& path, diagnostics::Output& lines) {
  SignedFile done = Timed(signer_, path, lines, Opening::KnownRegular, timing_);
  if (finished_ != nullptr) finished_->fetch_add(1, std::memory_order_relaxed);
  return done;
}

void SignPool::Wake() {
  {
    std::lock_guard lock(mu_);
    ++generation_;
  }
  roomOrStop_.notify_all();
}

bool SignPool::WalkMayGo() const {
  if (!slots_[released_ % window_]) return false;
  // Wake the walk for a run of results rather than for each one, unless no
  // more can come before it moves: every file started, the window full, or
  // no path to start until the list grows.
  if (started_ >= count_ || started_ >= released_ + window_ || dryAt_ == generation_) return true;
  std::size_t ready = 0;
  while (ready < batch_ && released_ + ready < started_ && slots_[(released_ + ready) % window_]) {
    ++ready;
  }
  return ready >= batch_;
}

void SignPool::Work() {
  family::AbandonScope abandonable(abandon_);
  try {
    SignAhead();
  } catch (const std::bad_alloc&) {
    // An exception must never leave a worker: the walk reports it on its
    // own thread when it next asks for a file, and the other workers stop.
    {
      std::lock_guard lock(mu_);
      outOfMemory_ = true;
      stop_ = true;
    }
    roomOrStop_.notify_all();
    resultIn_.notify_all();
  }
}

void SignPool::SignAhead() {
  std::unique_lock lock(mu_);
  while (true) {
    roomOrStop_.wait(lock, [&] {
      return stop_ || started_ >= count_ ||
             (started_ < released_ + window_ && dryAt_ != generation_);
    });
    if (stop_ || started_ >= count_) return;
    NextPath next = next_();
    if (next.state != NextPath::State::Path) {
      if (next.state == NextPath::State::End) {
        count_ = started_;
        roomOrStop_.notify_all();  // the other workers are done too
      } else {
        dryAt_ = generation_;  // wait for the list to grow
      }
      if (walkWaiting_ && WalkMayGo()) resultIn_.notify_one();
      continue;
    }
    const std::size_t i = started_++;
    Done done;
    done.path = std::move(next.path);
    if (walkWaiting_ && WalkMayGo()) resultIn_.notify_one();
    lock.unlock();
    diagnostics::LineBuffer lines;
    done.file = SignCounted(done.path, lines);
    done.lines = std::move(lines.lines);
    lock.lock();
    slots_[i % window_] = std::move(done);
    if (walkWaiting_ && WalkMayGo()) resultIn_.notify_one();
  }
}

}  // namespace quillet::treesign
