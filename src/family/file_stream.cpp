#include "family/file_stream.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

namespace quillet::family {
namespace {

// A reader that keeps answering with nothing would otherwise be asked forever.
constexpr int kMaxEmptyReads = 100;

// How many read buffers one file may use: the one being digested and the
// ones the reader thread fills ahead of it.
constexpr std::size_t kBuffers = 3;

// How many full reads are timed before deciding whether to read ahead, after
// a first one that is not timed (it may pay for the buffer's first use).
constexpr int kProbeReads = 2;

thread_local const std::atomic<bool>* tAbandon = nullptr;
// The counter of the innermost ReadCountScope on this thread.
thread_local std::atomic<std::int64_t>* tReadCount = nullptr;
// The innermost KnownFileScope on this thread.
thread_local KnownFileScope* tKnownFile = nullptr;

bool Abandoned() {
  return tAbandon != nullptr && tAbandon->load(std::memory_order_relaxed);
}

// Read buffers kept per thread: signing many small files neither allocates
// nor clears a buffer per file, and memory stays at kBuffers reads a thread.
class Buffers {
 public:
  std::byte* Get(std::size_t i) {
    if (!data_[i]) data_[i] = std::make_unique_for_overwrite<std::byte[]>(kReadChunk);
    return data_[i].get();
  }

 private:
  std::array<std::unique_ptr<std::byte[]>, kBuffers> data_;
};

thread_local Buffers tBuffers;

// Reads the rest of a file on its own thread, one read request per buffer,
// the buffers in turn, while the consumer digests the one it holds. The
// consumer starts out holding buffer 0 (the last read it made itself).
class ReadAhead {
 public:
  struct Slot {
    enum class State { Free, Filled, Held };
    State state = State::Free;
    std::byte* data = nullptr;
    platform::ReadResult result;
    bool outOfMemory = false;  // the read could not be made for want of memory
  };

  // Throws std::system_error when no thread can be started.
  ReadAhead(platform::InputFile& file, Buffers& buffers) : file_(file) {
    for (std::size_t i = 0; i < kBuffers; ++i) slots_[i].data = buffers.Get(i);
    slots_[0].state = Slot::State::Held;
    thread_ = std::thread([this] { Run(); });
  }

  ~ReadAhead() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Hands back the buffer held so far and waits for the next read's result,
  // whose bytes stay valid until the next call. Throws std::bad_alloc on
  // this thread when the reader thread ran out of memory.
  const Slot& Next() {
    std::unique_lock lock(mu_);
    slots_[held_].state = Slot::State::Free;
    held_ = (held_ + 1) % kBuffers;
    changed_.notify_all();
    changed_.wait(lock, [&] { return slots_[held_].state == Slot::State::Filled; });
    slots_[held_].state = Slot::State::Held;
    if (slots_[held_].outOfMemory) throw std::bad_alloc();
    return slots_[held_];
  }

 private:
  // Reads until the end of the file, a failure or the stop. Memory that
  // runs out here is handed to the consumer, whose thread reports it: an
  // exception must never leave this thread.
  void Run() {
    std::size_t i = 1;
    try {
      ReadAll(i);
    } catch (const std::bad_alloc&) {
      {
        std::lock_guard lock(mu_);
        slots_[i].outOfMemory = true;
        slots_[i].state = Slot::State::Filled;
      }
      changed_.notify_all();
    }
  }

  // Fills the slots from `i` on, in turn; `i` is the slot being filled.
  void ReadAll(std::size_t& i) {
    for (;; i = (i + 1) % kBuffers) {
      std::byte* data = nullptr;
      {
        std::unique_lock lock(mu_);
        changed_.wait(lock, [&] { return stop_ || slots_[i].state == Slot::State::Free; });
        if (stop_) return;
        data = slots_[i].data;
      }
      platform::ReadResult r = file_.Read(std::span(data, kReadChunk));
      // After end of file or a failure the consumer stops asking.
      const bool last = r.status != platform::ReadResult::Status::Ok;
      {
        std::lock_guard lock(mu_);
        slots_[i].result = std::move(r);
        slots_[i].state = Slot::State::Filled;
      }
      changed_.notify_all();
      if (last) return;
    }
  }

  platform::InputFile& file_;
  std::array<Slot, kBuffers> slots_;
  std::size_t held_ = 0;
  bool stop_ = false;
  std::mutex mu_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace

ReadCountScope::ReadCountScope(std::atomic<std::int64_t>* counter) : previous_(tReadCount) {
  tReadCount = counter;
}

ReadCountScope::~ReadCountScope() {
  tReadCount = previous_;
}

std::atomic<std::int64_t>* ReadCountScope::Current() {
  return tReadCount;
}

KnownFileScope::KnownFileScope() : previous_(tKnownFile) {
  tKnownFile = this;
}

KnownFileScope::~KnownFileScope() {
  tKnownFile = previous_;
}

KnownFileScope* KnownFileScope::Current() {
  return tKnownFile;
}

AbandonScope::AbandonScope(const std::atomic<bool>& abandon) : previous_(tAbandon) {
  tAbandon = &abandon;
}

AbandonScope::~AbandonScope() {
  tAbandon = previous_;
}

Result<std::int64_t> StreamFile(const platform::FileSystem& fs, const std::string& path,
                                const std::function<void(std::span<const std::uint8_t>)>& consume,
                                FailureWithData failureWithData, Overlap overlap) {
  KnownFileScope* const known = tKnownFile;
  auto opened = known != nullptr ? fs.OpenRegular(path) : fs.OpenRead(path);
  if (known != nullptr) known->SetOpened(std::nullopt);
  if (!opened.ok()) return opened.error();
  platform::InputFile& file = *opened.value();
  if (known != nullptr) known->SetOpened(file.Status());

  using Clock = std::chrono::steady_clock;
  Buffers& buffers = tBuffers;
  std::optional<ReadAhead> ahead;
  // Full reads still to be seen before deciding whether to read ahead, and
  // the reading and digesting times of the timed ones so far.
  int toProbe = overlap == Overlap::Never ? 0 : overlap == Overlap::Always ? 1 : 1 + kProbeReads;
  Clock::duration reading{}, digesting{};
  bool startAhead = false;
  std::int64_t count = 0;
  int emptyReads = 0;
  while (true) {
    if (Abandoned()) return Error::Failure("read " + path + ": abandoned");
    if (startAhead) {
      startAhead = false;
      try {
        ahead.emplace(file, buffers);
      } catch (const std::system_error&) {
        // No thread to be had: keep reading here.
      }
    }
    platform::ReadResult own;
    const platform::ReadResult* r = &own;
    const std::byte* data = nullptr;
    Clock::time_point readStart, readEnd;
    if (ahead) {
      const ReadAhead::Slot& slot = ahead->Next();
      r = &slot.result;
      data = slot.data;
    } else {
      std::byte* buffer = buffers.Get(0);
      // Only the probing reads are timed: a small file reads no clock.
      const bool timed = toProbe > 0 && toProbe <= kProbeReads;
      if (timed) readStart = Clock::now();
      own = file.Read(std::span(buffer, kReadChunk));
      if (timed) readEnd = Clock::now();
      data = buffer;
    }

    if (r->count > 0) {
      emptyReads = 0;
      consume(std::span(reinterpret_cast<const std::uint8_t*>(data), r->count));
      count += static_cast<std::int64_t>(r->count);
      if (tReadCount != nullptr) {
        tReadCount->fetch_add(static_cast<std::int64_t>(r->count), std::memory_order_relaxed);
      }
      if (r->status == platform::ReadResult::Status::Failed) {
        return failureWithData == FailureWithData::Fatal ? Error::Fatal(r->error)
                                                         : Error::Failure(r->error);
      }
    } else if (r->status == platform::ReadResult::Status::Failed) {
      return Error::Failure(r->error);
    } else if (r->status == platform::ReadResult::Status::Ok && ++emptyReads >= kMaxEmptyReads) {
      return Error::Failure("read " + path + ": no progress after " +
                            std::to_string(kMaxEmptyReads) + " empty reads");
    }
    if (r->status == platform::ReadResult::Status::EndOfFile) return count;

    if (toProbe > 0 && !ahead && r->count == kReadChunk) {
      if (toProbe <= kProbeReads) {
        reading += readEnd - readStart;
        digesting += Clock::now() - readEnd;
      }
      if (--toProbe == 0) startAhead = overlap == Overlap::Always || digesting > reading;
    }
  }
}

std::optional<std::int64_t> FileSizeOf(const platform::FileSystem& fs, const std::string& path) {
  const Result<platform::FileStatus> status = fs.Stat(path);
  if (!status.ok()) return std::nullopt;
  return status.value().size;
}

}  // namespace quillet::family
